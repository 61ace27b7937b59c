// malloc, free and new on the heap: from the end of .bss to the end of main SRAM. When it is used
// up they return null (the build uses -fcheck-new, so a failed new skips the constructor). The C
// library's own allocations (its _r forms) and sbrk come here too: one heap, never two allocators
// over the same memory.
#include "boot/heap.h"

#include <reent.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "boot/heap_allocator.h"
#include "boot/set_errno.h"

extern "C" {
extern char __heap_start[];
extern char __heap_end[];
}

namespace {

// Until heap_init() runs it has no room, so an allocation made too early fails cleanly.
core::HeapAllocator g_heap;

core::HeapAllocator& heap() { return g_heap; }

}  // namespace

void core::heap_init() { g_heap.init(__heap_start, __heap_end); }

extern "C" {

void* malloc(size_t size) { return heap().allocate(size); }
void free(void* p) { heap().release(p); }

void* calloc(size_t count, size_t size) {
  if (size && count > static_cast<size_t>(-1) / size) return nullptr;
  void* p = malloc(count * size);
  if (p) memset(p, 0, count * size);
  return p;
}

void* realloc(void* p, size_t size) {
  if (!p) return malloc(size);
  if (size == 0) {
    free(p);
    return nullptr;
  }
  size_t had = heap().usable_size(p);
  if (size <= had) return p;
  void* q = malloc(size);
  if (q) {
    memcpy(q, p, had);
    free(p);
  }
  return q;
}

// The C library's reentrant forms, which its own code (number formatting, stdio buffers) calls.
// `used`: the C library's members that call them are linked after link-time optimisation has
// judged them unreferenced, so without it a sketch calling snprintf alone does not link; the
// linker's section collection still drops them from images that call none of them.
__attribute__((used)) void* _malloc_r(struct _reent*, size_t size) { return malloc(size); }
__attribute__((used)) void _free_r(struct _reent*, void* p) { free(p); }
__attribute__((used)) void* _calloc_r(struct _reent*, size_t count, size_t size) { return calloc(count, size); }
__attribute__((used)) void* _realloc_r(struct _reent*, void* p, size_t size) { return realloc(p, size); }

// The break is the start of the heap's untouched memory, so sbrk(0) shows how far the heap has
// grown; a positive step takes memory from there for good. The heap is never shrunk this way.
void* _sbrk(ptrdiff_t increment) {
  if (increment == 0) return heap().brk();
  void* p = increment > 0 ? heap().extend(static_cast<size_t>(increment)) : nullptr;
  if (!p) {
    core::set_errno(ENOMEM);
    return reinterpret_cast<void*>(-1);
  }
  return p;
}

}  // extern "C"

void* operator new(size_t size) { return malloc(size); }
void* operator new[](size_t size) { return malloc(size); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
