// The chip API's DMA calls that are more than a register write: claims, on the core's one set
// (dma/dma_channels.h), and the abort.
// Part of the core: no start-up entry of its own (hardware/dma.h).
#define HARDWARE_API_NO_START_UP
#include "hardware/dma.h"

#include "pico/platform.h"

#include "dma/dma_channels.h"

extern "C" {

void dma_channel_claim(uint channel) {
  if (!core::dma_claim(static_cast<uint8_t>(channel))) panic("DMA channel already claimed");
}

void dma_claim_mask(uint32_t channel_mask) {
  for (uint ch = 0; ch < NUM_DMA_CHANNELS; ch++) {
    if (channel_mask & (1u << ch)) dma_channel_claim(ch);
  }
}

void dma_channel_unclaim(uint channel) { core::dma_unclaim(static_cast<uint8_t>(channel)); }

void dma_unclaim_mask(uint32_t channel_mask) {
  for (uint ch = 0; ch < NUM_DMA_CHANNELS; ch++) {
    if (channel_mask & (1u << ch)) dma_channel_unclaim(ch);
  }
}

int dma_claim_unused_channel(bool required) {
  int ch = core::dma_claim_free();
  if (ch < 0 && required) panic("no free DMA channel");
  return ch;
}

void dma_api_unreset() { core::dma_unreset(); }

bool dma_channel_is_claimed(uint channel) { return core::dma_claimed(static_cast<uint8_t>(channel)); }

void dma_channel_abort(uint channel) {
  uint32_t bit = 1u << channel;
  uint32_t inte0 = dma_hw->inte0 & bit;
  uint32_t inte1 = dma_hw->inte1 & bit;
  hw_clear_bits(&dma_hw->inte0, bit);
  hw_clear_bits(&dma_hw->inte1, bit);
  dma_hw->abort = bit;
  // The bit stays set until the transfers in flight are done; the channel must not be
  // restarted before.
  while (dma_hw->abort & bit) {
  }
  dma_hw->intr = bit;  // write-1-to-clear: a completion the abort raised
  hw_set_bits(&dma_hw->inte0, inte0);
  hw_set_bits(&dma_hw->inte1, inte1);
}

}  // extern "C"
