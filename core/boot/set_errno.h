// errno for the system calls, through a weak reference to the C library's errno: a weak reference
// pulls nothing from the library, so an image that never reads errno carries none of it (and
// keeps its layout), and where nothing reads errno nothing needs it set.
#pragma once
#include <errno.h>

extern "C" int* __errno() __attribute__((weak));

namespace core {
inline void set_errno(int error) {
  if (__errno) *__errno() = error;
}
}  // namespace core
