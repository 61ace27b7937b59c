// Who holds the DMA's twelve channels: claims made through the chip API (hardware/dma.h), and
// the place for the core's own drivers to claim from, so none two take the same channel.
#pragma once
#include <stdint.h>

namespace core {

constexpr uint8_t kDmaChannels = 12;

// The bookkeeping alone, without hardware: a bit per channel.
class DmaChannels {
 public:
  // False, with nothing changed, if the channel is taken or out of range.
  bool claim(uint8_t ch) {
    if (ch >= kDmaChannels || (claimed_ >> ch & 1u)) return false;
    claimed_ = static_cast<uint16_t>(claimed_ | 1u << ch);
    return true;
  }
  // The lowest free channel, claimed; -1 when all are taken.
  int claim_free() {
    for (uint8_t ch = 0; ch < kDmaChannels; ch++) {
      if (claim(ch)) return ch;
    }
    return -1;
  }
  void unclaim(uint8_t ch) {
    if (ch < kDmaChannels) claimed_ = static_cast<uint16_t>(claimed_ & ~(1u << ch));
  }
  bool claimed(uint8_t ch) const { return ch < kDmaChannels && (claimed_ >> ch & 1u); }

 private:
  uint16_t claimed_ = 0;  // zero: a global starts in .bss
};

// The one set of claims on the chip's channels, masked against interrupts between a look and
// a change.
bool dma_claim(uint8_t ch);
int dma_claim_free();
void dma_unclaim(uint8_t ch);
bool dma_claimed(uint8_t ch);
// The block out of reset (once), for chip API code that drives a channel it never claimed.
void dma_unreset();

}  // namespace core
