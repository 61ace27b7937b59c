#include "chip/flash.h"

#include "chip/rp2040.h"
#include "chip/ssi_regs.h"
#include "chip/xip_setup.h"

namespace chip {

void flash_set_sck_divider(uint32_t divider) {
  reg(XIP_SSI_SSIENR) = 0;  // configuration is taken only while disabled
  reg(XIP_SSI_BAUDR) = divider;
  reg(XIP_SSI_SSIENR) = 1;
}

namespace {

constexpr uint8_t kCmdReadUniqueId = 0x4b;
constexpr uint32_t kUniqueIdDummyBytes = 4;

void flash_cs_force(uint32_t outover) {
  uint32_t ctrl = reg(IO_QSPI_GPIO_QSPI_SS_CTRL) & ~IO_QSPI_GPIO_QSPI_SS_CTRL_OUTOVER_BITS;
  reg(IO_QSPI_GPIO_QSPI_SS_CTRL) = ctrl | (outover << IO_QSPI_GPIO_QSPI_SS_CTRL_OUTOVER_LSB);
}

// One byte out, one byte in. The SSI would drop chip select whenever its FIFO runs dry, so the
// caller holds it low through the pad override for the whole command.
uint8_t flash_transfer(uint8_t out) {
  reg(XIP_SSI_DR0) = out;
  while (!(reg(XIP_SSI_SR) & XIP_SSI_SR_RFNE)) {
  }
  return static_cast<uint8_t>(reg(XIP_SSI_DR0));
}

}  // namespace

void flash_read_unique_id(uint8_t id[kFlashUniqueIdBytes]) {
  uint32_t saved_irq = irq_save();
  XipSetup xip = xip_setup_save();

  reg(XIP_SSI_SSIENR) = 0;
  reg(XIP_SSI_BAUDR) = flash_command_divider(xip.baudr);
  reg(XIP_SSI_CTRLR0) = (7u << XIP_SSI_CTRLR0_DFS_32_LSB) |
                        (XIP_SSI_CTRLR0_TMOD_TX_AND_RX << XIP_SSI_CTRLR0_TMOD_LSB);  // 8-bit frames
  reg(XIP_SSI_SER) = 1;
  reg(XIP_SSI_SSIENR) = 1;

  flash_cs_force(IO_QSPI_OUTOVER_LOW);
  flash_transfer(kCmdReadUniqueId);
  for (uint32_t i = 0; i < kUniqueIdDummyBytes; ++i) flash_transfer(0);
  for (uint32_t i = 0; i < kFlashUniqueIdBytes; ++i) id[i] = flash_transfer(0);
  flash_cs_force(IO_QSPI_OUTOVER_HIGH);
  flash_cs_force(IO_QSPI_OUTOVER_NORMAL);

  xip_setup_restore(xip);
  irq_restore(saved_irq);
}

}  // namespace chip
