// The coverage build's counters (KELVOMA_COVERAGE, make coverage): a
// program that dies of a signal never reaches the exit that writes them.
#pragma once

#ifdef KELVOMA_COVERAGE
extern "C" void __gcov_dump();   // NOLINT(bugprone-reserved-identifier)
extern "C" void __gcov_reset();  // NOLINT(bugprone-reserved-identifier)
#endif

namespace kelvoma {

#ifdef KELVOMA_COVERAGE
/// Whether no allocator call is under way in the process
/// (common/coverage_allocator.cc): gcov's writer allocates.
bool coverageAllocatorIdle();
#endif

/// In the coverage build, writes the counters out and starts them again
/// from zero, so that a handler about to re-raise its signal keeps what ran,
/// and a program that goes on after it (a stop, then a continue) adds the
/// rest at its exit; nothing when the handler interrupted an allocation. In
/// any other build, nothing.
inline void writeCoverageCounters() {
#ifdef KELVOMA_COVERAGE
  if (!coverageAllocatorIdle()) return;
  __gcov_dump();
  __gcov_reset();
#endif
}

/// In the coverage build, starts a forked child's counters from zero: what
/// the parent counted before the fork is the parent's to write.
inline void startCoverageCountersOfChild() {
#ifdef KELVOMA_COVERAGE
  __gcov_reset();
#endif
}

}  // namespace kelvoma
