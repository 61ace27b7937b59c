// Test image: small PIO programs whose pin timing the board test checks to the nanosecond.
// Not shipped.
#include "chip/pio_regs.h"
#include "chip/rp2040.h"
#include "pio/pio_asm.h"
#include "pio/pio_resources.h"
#include "pio/pio_sm.h"

using namespace core;
using namespace core::pio_asm;

// A pulse: 3 ticks high, 5 low (GPIO 2 at divider 1, GPIO 3 at divider 2.5).
using P = Encoder<>;
const uint16_t kPulse[] = {P::set(SetDest::kPins, 1).delay(2), P::set(SetDest::kPins, 0).delay(4)};
const PioProgram kPulseProgram = {kPulse, 2, -1, 0, false, 0, 1};

// A square wave counted down in X, 4 ticks a pass: each half is 1 + 4 * (Y + 1) ticks
// (GPIO 6 at divider 1, GPIO 8 at divider 1.5).
using S = Encoder<1>;
const uint16_t kCount[] = {
    S::mov(MovDest::kX, MovSrc::kY).side(1), S::jmp(JmpCond::kXDec, 1).side(1).delay(3),
    S::mov(MovDest::kX, MovSrc::kY).side(0), S::jmp(JmpCond::kXDec, 3).side(0).delay(3)};
const PioProgram kCountProgram = {kCount, 4, -1, 1, false, 0, 3};

// Bits from the TX FIFO, MSB first, autopull at 8, ten ticks a bit: a 1 is high for 7 ticks,
// a 0 for 2 (GPIO 7 at divider 25: 125 ns ticks). With the FIFO dry it stalls low on the OUT.
using O = Encoder<1, true>;
const uint16_t kBits[] = {O::out(OutDest::kX, 1).side(0).delay(2), O::nop().side(1).delay(1),
                          O::mov(MovDest::kPins, MovSrc::kX).delay(4)};
const PioProgram kBitsProgram = {kBits, 3, -1, 1, true, 0, 2};

// GPIO 5 follows GPIO 4 (driven by the core).
const uint16_t kFollow[] = {P::wait(1, WaitSrc::kGpio, 4), P::set(SetDest::kPins, 1), P::wait(0, WaitSrc::kGpio, 4),
                            P::set(SetDest::kPins, 0)};
const PioProgram kFollowProgram = {kFollow, 4, -1, 0, false, 0, 3};

volatile uint8_t g_done;
// TX FIFO depth joined (FJOIN_TX), whether un-joining emptied it, and the plain depth.
volatile uint8_t g_fifo[3];

PioSm start(const PioProgram& program, uint8_t pin, uint16_t div_int, uint8_t div_frac, uint32_t y,
            uint8_t* loaded_at = nullptr) {
  PioSm sm;
  uint8_t offset;
  if (!pio_claim(program, sm, offset)) for (;;) {}
  PioSmConfig c = pio_sm_config_for(program, offset);
  c.clkdiv_int = div_int;
  c.clkdiv_frac = div_frac;
  c.sideset_base = c.set_base = c.out_base = pin;
  c.set_count = c.out_count = 1;
  c.out_shift_right = false;
  c.pull_thresh = 8;
  c.autopull = &program == &kBitsProgram;
  pio_sm_configure(sm, c);
  pio_sm_restart(sm);
  pio_sm_put_blocking(sm, y);
  pio_sm_exec(sm, P::pull());
  pio_sm_exec(sm, P::mov(MovDest::kY, MovSrc::kOsr));
  if (c.autopull) pio_sm_exec(sm, P::out(OutDest::kNull, 32));  // OSR empty: the FIFO feeds it
  pio_sm_exec(sm, P::set(SetDest::kPindirs, 1));
  pio_sm_exec(sm, P::jmp(offset));
  pio_gpio_hand_over(sm, pin);
  pio_sm_set_enabled(sm, true);
  if (loaded_at) *loaded_at = offset;
  return sm;
}

void setup() {
  pinMode(4, OUTPUT);
  pinMode(9, OUTPUT);
}

void loop() {
  // The pulses only for a few microseconds: they change the pins every few nanoseconds.
  PioSm fast = start(kPulseProgram, 2, 1, 0, 0);
  PioSm frac = start(kPulseProgram, 3, 2, 128, 0);
  delayMicroseconds(5);
  pio_sm_set_enabled(fast, false);
  pio_sm_set_enabled(frac, false);
  start(kCountProgram, 6, 1, 0, 1000000);
  start(kCountProgram, 8, 1, 128, 1000000);
  start(kFollowProgram, 5, 1, 0, 0);
  PioSm bits = start(kBitsProgram, 7, 25, 0, 0);
  delay(1);
  // One byte once the machine has stalled, then two back to back; GPIO 9 changes each time the
  // machine has stalled again.
  // Data first, then the flag cleared: the machine may tick between the two.
  while (!pio_sm_tx_stalled(bits)) {}
  pio_sm_put_blocking(bits, 0xA5u << 24);
  pio_sm_clear_tx_stall(bits);
  while (!pio_sm_tx_stalled(bits)) {}
  digitalWrite(9, HIGH);
  delay(1);
  pio_sm_put_blocking(bits, 0x0Fu << 24);
  pio_sm_put_blocking(bits, 0x80u << 24);
  pio_sm_clear_tx_stall(bits);
  while (!pio_sm_tx_stalled(bits)) {}
  digitalWrite(9, LOW);
  delay(1);
  // Two machines at divider 2.5 started apart, then sent to the program's start and restarted
  // (SM_RESTART, CLKDIV_RESTART) and enabled in one CTRL write: from then on they tick in step.
  uint8_t offset;
  PioSm a = start(kPulseProgram, 10, 2, 128, 0, &offset);
  delayMicroseconds(1);
  PioSm b = start(kPulseProgram, 11, 2, 128, 0);
  delayMicroseconds(2);
  pio_sm_set_enabled(a, false);
  pio_sm_set_enabled(b, false);
  pio_sm_exec(a, P::jmp(offset));
  pio_sm_exec(b, P::jmp(offset));
  chip::reg_set(chip::pio_base(a.pio) + chip::PIO_CTRL,
                (1u << (chip::PIO_CTRL_CLKDIV_RESTART_LSB + a.sm)) | (1u << (chip::PIO_CTRL_CLKDIV_RESTART_LSB + b.sm)) |
                    (1u << (chip::PIO_CTRL_SM_RESTART_LSB + a.sm)) | (1u << (chip::PIO_CTRL_SM_RESTART_LSB + b.sm)) |
                    (1u << a.sm) | (1u << b.sm));
  delayMicroseconds(2);
  pio_sm_set_enabled(a, false);
  pio_sm_set_enabled(b, false);
  // FIFO depth on a stopped machine.
  PioSmConfig joined = pio_sm_config_for(kPulseProgram, 0);
  joined.fjoin_tx = true;
  pio_sm_configure(a, joined);
  while (pio_sm_try_put(a, 0)) g_fifo[0]++;
  joined.fjoin_tx = false;
  pio_sm_configure(a, joined);
  g_fifo[1] = pio_sm_tx_empty(a);
  while (pio_sm_try_put(a, 0)) g_fifo[2]++;
  delay(1);
  digitalWrite(4, HIGH);
  delay(1);
  digitalWrite(4, LOW);
  g_done = 1;
  for (;;) delay(1000);
}
