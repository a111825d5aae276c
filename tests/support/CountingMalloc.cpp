// The C allocator's entry points, replaced in the test binary (and so for every
// module it loads) to count in the scopes of CountingAllocator.h, then passed
// on to the C library's own allocator. Under a sanitizer, which replaces these
// functions itself, nothing is replaced.
#include "CountingAllocator.h"

#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZQ_COUNT_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZQ_COUNT_MALLOC 0
#endif
#endif
#ifndef ZQ_COUNT_MALLOC
#define ZQ_COUNT_MALLOC 1
#endif

namespace zqtest {
bool CountsMallocFamily() { return ZQ_COUNT_MALLOC != 0; }
}  // namespace zqtest

#if ZQ_COUNT_MALLOC

// The C library's allocator under its own names (glibc).
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t n, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);
void* __libc_memalign(std::size_t align, std::size_t size);
}

extern "C" {

void* malloc(std::size_t size)
{
  zqtest::AllocationScope::NoteAllocation();
  return __libc_malloc(size);
}

void* calloc(std::size_t n, std::size_t size)
{
  zqtest::AllocationScope::NoteAllocation();
  return __libc_calloc(n, size);
}

void* realloc(void* p, std::size_t size)
{
  zqtest::AllocationScope::NoteAllocation();
  return __libc_realloc(p, size);
}

void free(void* p)
{
  if (p) zqtest::AllocationScope::NoteAllocation();
  __libc_free(p);
}

void* aligned_alloc(std::size_t align, std::size_t size)
{
  zqtest::AllocationScope::NoteAllocation();
  return __libc_memalign(align, size);
}

void* memalign(std::size_t align, std::size_t size)
{
  zqtest::AllocationScope::NoteAllocation();
  return __libc_memalign(align, size);
}

int posix_memalign(void** out, std::size_t align, std::size_t size)
{
  if (align % sizeof(void*) != 0 || (align & (align - 1)) != 0) return EINVAL;
  zqtest::AllocationScope::NoteAllocation();
  void* p = __libc_memalign(align, size);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}

}  // extern "C"

#endif
