// The chip API beside the core's own PIO users: tone() holds a state machine and its program's
// slots on PIO0 first; then the sketch claims a state machine and loads the WS2812 program on
// the same block and sends 8 pixels to D2 from the CPU (pio_sm_put_blocking). Both must work.
#include <PioStrip.h>

void setup() {
  tone(D7, 1000);
  uint offset = pio_add_program(pio0, &ws2812_program);
  uint sm = static_cast<uint>(pio_claim_unused_sm(pio0, true));
  pio_sm_config c = ws2812_program_get_default_config(offset);
  sm_config_set_sideset_pins(&c, D2);
  sm_config_set_out_shift(&c, false, true, 24);
  sm_config_set_clkdiv_int_frac(&c, 25, 0);  // 200 MHz / 25: 125 ns a cycle
  pio_sm_init(pio0, sm, offset, &c);
  pio_sm_set_pins_with_mask(pio0, sm, 0, 1u << D2);
  pio_sm_set_consecutive_pindirs(pio0, sm, D2, 1, true);
  pio_gpio_init(pio0, D2);
  pio_sm_set_enabled(pio0, sm, true);
  for (uint32_t i = 0; i < 8; i++) pio_sm_put_blocking(pio0, sm, (0x10u * i) << 24 | (0xf0u - 0x10u * i) << 16 | (0x11u * i) << 8);
}

void loop() {}
