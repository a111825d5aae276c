// A counting replacement of the global allocator for tests that prove a path
// allocates nothing. Link the target zq_test_counting_alloc into the test
// binary; every operator new form then counts, per thread, while a scope is open.
// Link zq_test_counting_malloc as well and malloc, calloc, realloc, free and
// the aligned forms count too, also inside modules the test loads (except
// under a sanitizer, which owns those functions: see CountsMallocFamily).
//
// Threading: each thread counts only its own allocations, so a scope on the
// audio thread of a stress test is not disturbed by the other threads.
#pragma once

namespace zqtest {

// Counts the allocations the calling thread makes while it lives. Scopes nest.
class AllocationScope {
public:
  AllocationScope();
  ~AllocationScope();
  AllocationScope(const AllocationScope&) = delete;
  AllocationScope& operator=(const AllocationScope&) = delete;
  long Count() const { return mCount; }

  // Called by the replaced allocator: every open scope of the thread counts,
  // unless the call comes from inside a counted operator new.
  static void NoteAllocation();

private:
  long mCount = 0;
  AllocationScope* mOuter;
};

// The number of allocations the calling thread makes while running f.
template <class F>
long AllocationsIn(F&& f)
{
  AllocationScope scope;
  f();
  return scope.Count();
}

// Allocates through the replaced operator new in a way no compiler may elide,
// so a test can check that the counter works at all.
void AllocateOnceForProbe();

// Whether the malloc family counts in this build (zq_test_counting_malloc).
bool CountsMallocFamily();

}  // namespace zqtest
