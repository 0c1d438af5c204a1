// The coverage build's allocator (KELVOMA_COVERAGE only): the C library's
// own, counting the calls under way, so that a signal handler writes gcov's
// counters (which allocates) only when it has not interrupted an allocation,
// whose lock the writer would wait on for ever.
#include <atomic>
#include <cerrno>
#include <cstddef>

#include "common/coverage_counters.h"

// The C library's allocator under its own names.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {
void* __libc_malloc(std::size_t size);
void __libc_free(void* block);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}
// NOLINTEND(bugprone-reserved-identifier)

namespace {

std::atomic<int> underWay{0};

/// One allocator call under way while it lives.
class Counted {
 public:
  Counted() { underWay.fetch_add(1); }
  ~Counted() { underWay.fetch_sub(1); }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
};

}  // namespace

namespace kelvoma {

bool coverageAllocatorIdle() { return underWay.load() == 0; }

}  // namespace kelvoma

extern "C" {

void* malloc(std::size_t size) {
  const Counted counted;
  return __libc_malloc(size);
}

void free(void* block) {
  const Counted counted;
  __libc_free(block);
}

void* calloc(std::size_t count, std::size_t size) {
  const Counted counted;
  return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) {
  const Counted counted;
  return __libc_realloc(block, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
  const Counted counted;
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  const Counted counted;
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
  const Counted counted;
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* found = __libc_memalign(alignment, size);
  if (found == nullptr) return ENOMEM;
  *block = found;
  return 0;
}

}  // extern "C"
