// An LED strip through the chip's C API: 8 WS2812 pixels on D2 show a rainbow moving along
// the strip. A PIO state machine makes the bits (strip.pio.h, in the form pioasm writes), and a
// DMA channel paced by the state machine's TX FIFO (its DREQ) feeds it the pixels, so the CPU
// only starts each frame. Wiring: the strip's DIN to D2, 5V and GND.
#include "hardware/dma.h"
#include "hardware/pio.h"
#include "strip.pio.h"

constexpr uint kPin = D2;
constexpr uint kPixels = 8;

uint32_t pixels[kPixels];  // green, red, blue in bits 31:8, sent MSB first
uint dma;

// A colour wheel: red to green to blue and back as pos goes round 0..255.
uint32_t wheel(uint8_t pos) {
  uint8_t r, g, b;
  if (pos < 85) {
    r = 255 - pos * 3, g = pos * 3, b = 0;
  } else if (pos < 170) {
    pos -= 85;
    r = 0, g = 255 - pos * 3, b = pos * 3;
  } else {
    pos -= 170;
    r = pos * 3, g = 0, b = 255 - pos * 3;
  }
  return uint32_t(g) << 24 | uint32_t(r) << 16 | uint32_t(b) << 8;
}

void setup() {
  PIO pio = pio0;
  uint offset = pio_add_program(pio, &strip_program);
  uint sm = pio_claim_unused_sm(pio, true);
  pio_sm_config c = strip_program_get_default_config(offset);
  sm_config_set_sideset_pins(&c, kPin);
  sm_config_set_out_shift(&c, false, true, 24);  // MSB first, 24 bits a pixel
  sm_config_set_fifo_join(&c, PIO_FIFO_JOIN_TX);
  sm_config_set_clkdiv(&c, F_CPU / (800000.0f * strip_CYCLES_PER_BIT));
  pio_sm_init(pio, sm, offset, &c);
  pio_sm_set_pins_with_mask(pio, sm, 0, 1u << kPin);
  pio_sm_set_consecutive_pindirs(pio, sm, kPin, 1, true);
  pio_gpio_init(pio, kPin);
  pio_sm_set_enabled(pio, sm, true);

  dma = dma_claim_unused_channel(true);
  dma_channel_config d = dma_channel_get_default_config(dma);
  channel_config_set_dreq(&d, pio_get_dreq(pio, sm, true));  // one word each time the FIFO has room
  dma_channel_configure(dma, &d, &pio->txf[sm], pixels, kPixels, false);
}

void loop() {
  static uint8_t step;
  for (uint i = 0; i < kPixels; i++) pixels[i] = wheel(uint8_t(i * 32 + step));
  dma_channel_transfer_from_buffer_now(dma, pixels, kPixels);
  step += 8;
  delay(20);  // the frame takes 240 us; the pixels latch after 50 us low
}
