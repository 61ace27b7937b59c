// The flash interface's execute-in-place set-up as stage 2 made it (03h reads at our own
// divider), saved before sending the flash commands of our own and put back after them.
#pragma once
#include <stdint.h>

#include "chip/rp2040.h"
#include "chip/ssi_regs.h"

namespace chip {

struct XipSetup {
  uint32_t ctrlr0, ctrlr1, spi_ctrlr0, ser, baudr;
};

inline XipSetup xip_setup_save() {
  return {reg(XIP_SSI_CTRLR0), reg(XIP_SSI_CTRLR1), reg(XIP_SSI_SPI_CTRLR0), reg(XIP_SSI_SER), reg(XIP_SSI_BAUDR)};
}

// Configuration is taken only while the SSI is disabled (4.10 SSI, SSIENR).
inline void xip_setup_restore(const XipSetup& s) {
  reg(XIP_SSI_SSIENR) = 0;
  reg(XIP_SSI_CTRLR0) = s.ctrlr0;
  reg(XIP_SSI_CTRLR1) = s.ctrlr1;
  reg(XIP_SSI_SPI_CTRLR0) = s.spi_ctrlr0;
  reg(XIP_SSI_SER) = s.ser;
  reg(XIP_SSI_BAUDR) = s.baudr;
  reg(XIP_SSI_SSIENR) = 1;
}

}  // namespace chip
