#pragma once
#include <stdint.h>

namespace chip {
// Takes the given blocks (RESETS_* bits) out of reset and waits until they are ready.
void unreset(uint32_t blocks);
// The same for a block the core leaves in reset until first use and never resets again: only
// where one of them is still held, so a later user pays one register read.
void unreset_held(uint32_t blocks);
// Puts the given blocks into reset.
void reset(uint32_t blocks);
}  // namespace chip
