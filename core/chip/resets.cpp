#include "chip/resets.h"

#include "chip/rp2040.h"

namespace chip {

void reset(uint32_t blocks) { reg_set(RESETS_RESET, blocks); }

void unreset(uint32_t blocks) {
  reg_clr(RESETS_RESET, blocks);
  while ((reg(RESETS_RESET_DONE) & blocks) != blocks) {
  }
}

void unreset_held(uint32_t blocks) {
  if (reg(RESETS_RESET) & blocks) unreset(blocks);
}

}  // namespace chip
