#include "PioStrip.h"

#include <Arduino.h>

bool PioStrip::begin(uint pin, uint count) {
  count_ = count < kMaxPixels ? count : kMaxPixels;
  PIO blocks[] = {pio0, pio1};
  for (PIO pio : blocks) {
    if (!pio_can_add_program(pio, &ws2812_program)) continue;
    int sm = pio_claim_unused_sm(pio, false);
    if (sm < 0) continue;
    pio_ = pio;
    sm_ = static_cast<uint>(sm);
    break;
  }
  if (!pio_) return false;
  dma_ = dma_claim_unused_channel(false);
  if (dma_ < 0) return false;
  uint offset = pio_add_program(pio_, &ws2812_program);

  pio_sm_config c = ws2812_program_get_default_config(offset);
  sm_config_set_sideset_pins(&c, pin);
  sm_config_set_out_shift(&c, false, true, 24);  // MSB first, a pixel per word
  sm_config_set_fifo_join(&c, PIO_FIFO_JOIN_TX);
  sm_config_set_clkdiv(&c, static_cast<float>(F_CPU) / (800000.0f * ws2812_CYCLES_PER_BIT));
  pio_sm_init(pio_, sm_, offset, &c);
  // Low and an output before the pin is the block's: the line rests low.
  pio_sm_set_pins_with_mask(pio_, sm_, 0, 1u << pin);
  pio_sm_set_consecutive_pindirs(pio_, sm_, pin, 1, true);
  pio_gpio_init(pio_, pin);
  pio_sm_set_enabled(pio_, sm_, true);

  // Words from the buffer to the TX FIFO, one each time the FIFO asks (its DREQ).
  dma_channel_config d = dma_channel_get_default_config(static_cast<uint>(dma_));
  channel_config_set_transfer_data_size(&d, DMA_SIZE_32);
  channel_config_set_read_increment(&d, true);
  channel_config_set_write_increment(&d, false);
  channel_config_set_dreq(&d, pio_get_dreq(pio_, sm_, true));
  dma_channel_configure(static_cast<uint>(dma_), &d, &pio_->txf[sm_], words_, count_, false);
  return true;
}

void PioStrip::setPixel(uint index, uint8_t r, uint8_t g, uint8_t b) {
  if (index < count_) words_[index] = static_cast<uint32_t>(g) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(b) << 8;
}

bool PioStrip::busy() const { return dma_ >= 0 && dma_channel_is_busy(static_cast<uint>(dma_)); }

void PioStrip::show() {
  if (dma_ < 0) return;
  dma_channel_wait_for_finish_blocking(static_cast<uint>(dma_));
  dma_channel_transfer_from_buffer_now(static_cast<uint>(dma_), words_, count_);
}

void PioStrip::showBlocking() {
  if (!pio_) return;
  for (uint i = 0; i < count_; i++) pio_sm_put_blocking(pio_, sm_, words_[i]);
}
