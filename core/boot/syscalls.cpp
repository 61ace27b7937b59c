// The C library's system calls (newlib's, besides sbrk in heap.cpp), so that its functions link.
// This core has no files and no other processes: every descriptor, 0..2 included, is closed
// (EBADF). printf and friends therefore fail with EOF rather than pretend: output a sketch means
// to see goes through Serial, which it starts and may wait on; a hidden path from stdout to the
// USB port would interleave with that and could block an interrupt handler. The one process is
// number 1; a signal sent to it ends the program, the default action of those raise() sends.
#include <sys/stat.h>
#include <sys/types.h>

#include "boot/set_errno.h"

namespace {
constexpr int kPid = 1;

int bad_descriptor() {
  core::set_errno(EBADF);
  return -1;
}
}  // namespace

extern "C" {

// Nothing to return to: interrupts off, so nothing of the program runs again, and the core waits
// here for a reset.
[[noreturn]] void _exit(int) {
  __asm volatile("cpsid i" ::: "memory");
  for (;;) __asm volatile("wfi");
}

int _close(int) { return bad_descriptor(); }
int _fstat(int, struct stat*) { return bad_descriptor(); }
int _isatty(int) {
  core::set_errno(EBADF);
  return 0;
}
off_t _lseek(int, off_t, int) { return bad_descriptor(); }
int _read(int, void*, size_t) { return bad_descriptor(); }
int _write(int, const void*, size_t) { return bad_descriptor(); }

int _getpid() { return kPid; }
int _kill(int pid, int signal) {
  if (pid != kPid) {
    core::set_errno(ESRCH);
    return -1;
  }
  _exit(128 + signal);
}

}  // extern "C"
