#pragma once
#include <stdint.h>

namespace chip {
// Takes the given blocks (RESETS_* bits) out of reset and waits until they are ready.
void unreset(uint32_t blocks);
// Puts the given blocks into reset.
void reset(uint32_t blocks);
}  // namespace chip
