#include "dma/dma_channels.h"

#include "chip/resets.h"
#include "chip/rp2040.h"

namespace core {
namespace {

DmaChannels g_dma;

// The DMA leaves reset with its first claim: an image that never claims a channel keeps the
// block in reset.
void unreset_once() { chip::unreset_held(chip::RESETS_DMA); }

}  // namespace

bool dma_claim(uint8_t ch) {
  uint32_t saved = chip::irq_save();
  unreset_once();
  bool ok = g_dma.claim(ch);
  chip::irq_restore(saved);
  return ok;
}

int dma_claim_free() {
  uint32_t saved = chip::irq_save();
  unreset_once();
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

void dma_unreset() {
  uint32_t saved = chip::irq_save();
  unreset_once();
  chip::irq_restore(saved);
}

}  // namespace core
