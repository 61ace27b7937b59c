#pragma once

namespace core {
// Gives the heap the SRAM from the end of .bss up; start-up calls it before any constructor.
void heap_init();
}  // namespace core
