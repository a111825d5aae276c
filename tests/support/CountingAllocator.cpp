/*
 * Replaces every global operator new and delete form so that allocations count in the calling
 * thread's open AllocationScopes. Each new form goes through Allocate, which notes the allocation
 * once and then takes memory from malloc, or from aligned_alloc for over-aligned requests.
 * tInsideNew stops the replaced malloc, when linked, from counting the same allocation again.
 * Every delete form hands the pointer to free.
 */
#include "CountingAllocator.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace zqtest {
namespace {

// Innermost open scope of this thread; outer ones are reached through mOuter.
thread_local AllocationScope* tScope = nullptr;
// Set while operator new calls malloc, so that one allocation counts once.
thread_local bool tInsideNew = false;

}  // namespace

AllocationScope::AllocationScope() : mOuter(tScope) { tScope = this; }
AllocationScope::~AllocationScope() { tScope = mOuter; }

void AllocationScope::NoteAllocation()
{
  if (tInsideNew) return;
  // Every open scope counts, so an outer scope's total includes its inner scopes' allocations.
  for (AllocationScope* s = tScope; s; s = s->mOuter) ++s->mCount;
}

namespace {

void* Allocate(std::size_t size, std::size_t align)
{
  AllocationScope::NoteAllocation();
  tInsideNew = true;
  // Rounds size up to a multiple of align (size 10, align 64 gives 64). A zero size becomes 1, so
  // malloc has a real block to return.
  void* p = align > alignof(std::max_align_t) ? std::aligned_alloc(align, (size + align - 1) / align * align)
                                              : std::malloc(size ? size : 1);
  // Cleared before the null check, so a failed allocation does not leave later mallocs uncounted.
  tInsideNew = false;
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

void* volatile gProbeSink = nullptr;

void AllocateOnceForProbe()
{
  int* p = new int(3);
  gProbeSink = p;  // escapes: the allocation cannot be removed
  delete static_cast<int*>(gProbeSink);
  gProbeSink = nullptr;
}

}  // namespace zqtest

void* operator new(std::size_t size) { return zqtest::Allocate(size, 0); }
void* operator new[](std::size_t size) { return zqtest::Allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a)
{
  return zqtest::Allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a)
{
  return zqtest::Allocate(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
  try {
    return zqtest::Allocate(size, 0);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
