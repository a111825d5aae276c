// A counting replacement of the global allocator for tests that prove a path
// allocates nothing. Link the target zq_test_counting_alloc into the test
// binary; every operator new form then counts, per thread, while a scope is open.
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

  // Called by the replaced allocator: every open scope of the thread counts.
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

}  // namespace zqtest
