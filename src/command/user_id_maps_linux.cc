#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "command/descriptor.h"
#include "command/user_id_maps.h"

namespace kelvoma::command {

namespace {

/// The text of a small file of /proc; empty when it cannot be read.
std::string procText(const char* path) {
  Descriptor file(::open(path, O_RDONLY | O_CLOEXEC));
  std::string text;
  if (!file.valid()) return text;
  char buffer[4096];
  for (;;) {
    ssize_t length = read(file.get(), buffer, sizeof buffer);
    if (length < 0 && errno == EINTR) continue;
    if (length <= 0) break;
    text.append(buffer, static_cast<std::size_t>(length));
  }
  return text;
}

/// The overflow id of `path`, or 65534, the kernel's default, when it
/// cannot be read.
std::uint32_t overflowId(const char* path) {
  const std::string text = procText(path);
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 10);
  if (end == text.c_str() || value > UINT32_MAX) return 65534;
  return static_cast<std::uint32_t>(value);
}

/// True when the id map at `path` maps all 2^32 - 1 ids, as that of the
/// first user namespace does; false too when it cannot be read, so that an
/// overflow id is then never taken for a known owner.
bool mapsEveryId(const char* path) {
  const std::string text = procText(path);
  std::uint64_t mapped = 0;
  const char* at = text.c_str();
  for (;;) {
    char* end = nullptr;
    std::strtoull(at, &end, 10);  // first id inside
    if (end == at) break;
    at = end;
    std::strtoull(at, &end, 10);  // first id outside
    if (end == at) return false;
    at = end;
    const unsigned long long count = std::strtoull(at, &end, 10);
    if (end == at) return false;
    at = end;
    mapped += count;
  }
  return mapped >= 0xffffffffULL;
}

}  // namespace

bool mapsEveryUserId() { return mapsEveryId("/proc/self/uid_map"); }
bool mapsEveryGroupId() { return mapsEveryId("/proc/self/gid_map"); }
std::uint32_t overflowUserId() { return overflowId("/proc/sys/kernel/overflowuid"); }
std::uint32_t overflowGroupId() { return overflowId("/proc/sys/kernel/overflowgid"); }

}  // namespace kelvoma::command
