#include "dma/dma_channels.h"

#include "chip/resets.h"
#include "chip/rp2040.h"

namespace core {
namespace {

DmaChannels g_dma;

}  // namespace

bool dma_claim(uint8_t ch) {
  uint32_t saved = chip::irq_save();
  dma_unreset();
  bool ok = g_dma.claim(ch);
  chip::irq_restore(saved);
  return ok;
}

int dma_claim_free() {
  uint32_t saved = chip::irq_save();
  dma_unreset();
  int ch = g_dma.claim_free();
  chip::irq_restore(saved);
  return ch;
}

void dma_unclaim(uint8_t ch) {
  uint32_t saved = chip::irq_save();
  g_dma.unclaim(ch);
  chip::irq_restore(saved);
}

bool dma_claimed(uint8_t ch) { return g_dma.claimed(ch); }

// The DMA leaves reset with its first claim: an image that never claims a channel keeps the
// block in reset. Clearing RESET bits goes through the atomic alias, so no mask is needed.
void dma_unreset() { chip::unreset_held(chip::RESETS_DMA); }

}  // namespace core
