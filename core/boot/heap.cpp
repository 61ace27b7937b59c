// The heap for malloc and new: from the end of .bss to the end of main SRAM. When it is used up,
// malloc and new return null (the build uses -fcheck-new, so constructors are skipped).
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>

extern "C" {
extern char __heap_start[];
extern char __heap_end[];

void* _sbrk(ptrdiff_t increment) {
  static char* brk = __heap_start;
  if (increment > __heap_end - brk || increment < __heap_start - brk) {
    errno = ENOMEM;
    return reinterpret_cast<void*>(-1);
  }
  char* old = brk;
  brk += increment;
  return old;
}
}

void* operator new(size_t size) { return malloc(size); }
void* operator new[](size_t size) { return malloc(size); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
