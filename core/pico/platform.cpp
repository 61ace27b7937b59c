// panic: a check that failed ends the program the way an unhandled fault does.
#include "pico/platform.h"

#include "chip/rom.h"

extern "C" void panic(const char*, ...) { chip::rom_reset_usb_boot(0, 0); }

extern "C" void panic_unsupported() { chip::rom_reset_usb_boot(0, 0); }
