#include "chip/flash.h"

#include "chip/rp2040.h"

namespace chip {

void flash_set_sck_divider(uint32_t divider) {
  reg(XIP_SSI_SSIENR) = 0;  // configuration is taken only while disabled
  reg(XIP_SSI_BAUDR) = divider;
  reg(XIP_SSI_SSIENR) = 1;
}

}  // namespace chip
