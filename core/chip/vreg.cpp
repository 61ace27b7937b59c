#include "chip/vreg.h"

#include "chip/rp2040.h"

namespace chip {

void vreg_raise_for_200mhz() {
  uint32_t vreg = reg(VREG_AND_CHIP_RESET_VREG);
  uint32_t vsel = (vreg & VREG_AND_CHIP_RESET_VREG_VSEL_BITS) >> VREG_AND_CHIP_RESET_VREG_VSEL_LSB;
  if (vsel > kVsel1V10) return;
  reg(VREG_AND_CHIP_RESET_VREG) =
      (vreg & ~VREG_AND_CHIP_RESET_VREG_VSEL_BITS) | (kVsel1V15 << VREG_AND_CHIP_RESET_VREG_VSEL_LSB);
  while (!(reg(VREG_AND_CHIP_RESET_VREG) & VREG_AND_CHIP_RESET_VREG_ROK)) {
  }
}

}  // namespace chip
