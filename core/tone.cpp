#include "tone.h"

#include "chip/clocks.h"
#include "chip/pio_regs.h"
#include "chip/rp2040.h"
#include "gpio.h"
#include "pio/pio_resources.h"
#include "pio/pio_sm.h"
#include "pio/programs/tone_program.h"
#include "timebase.h"
#include "tone_timing.h"

using namespace core;

namespace {

namespace tp = core::tone_program;
using A = tp::A;
using core::pio_asm::MovDest;
using core::pio_asm::MovSrc;
using core::pio_asm::SetDest;

constexpr uint8_t kNoPin = 0xff;
constexpr uint8_t kMaxTones = 8;  // one per state machine

struct Tone {
  uint8_t pin;  // kNoPin: unused
  bool timed;
  uint8_t offset;
  PioSm sm;
  uint32_t stop_ms;
};

Tone g_tones[kMaxTones] = {{kNoPin, false, 0, {0, 0}, 0}, {kNoPin, false, 0, {0, 0}, 0}, {kNoPin, false, 0, {0, 0}, 0},
                           {kNoPin, false, 0, {0, 0}, 0}, {kNoPin, false, 0, {0, 0}, 0}, {kNoPin, false, 0, {0, 0}, 0},
                           {kNoPin, false, 0, {0, 0}, 0}, {kNoPin, false, 0, {0, 0}, 0}};
bool g_tick_hooked;

Tone* find(uint8_t pin) {
  for (Tone& t : g_tones) {
    if (t.pin == pin) return &t;
  }
  return nullptr;
}

// The pin's level now: read from the stopped machine's program counter once the program owns
// the pin (exact, where the pad input would lag by its synchroniser), else from the pad.
bool level_now(const Tone& t, bool first) {
  if (first) return gpio_read(t.pin);
  uint32_t addr = chip::reg(chip::pio_base(t.sm.pio) + chip::pio_sm(t.sm.sm) + chip::PIO_SM_ADDR);
  return tp::pin_high_at((addr - t.offset) & 31);
}

// Re-initialises the machine and starts the wave with a whole half-period at the opposite of
// the pin's present level, so the restart shows as an edge.
void start(const Tone& t, uint32_t half_cycles, bool first) {
  PioSmConfig c = pio_sm_config_for(tp::kProgram, t.offset);
  c.sideset_base = t.pin;
  c.set_base = t.pin;
  c.set_count = 1;
  pio_sm_set_enabled(t.sm, false);
  bool high = level_now(t, first);
  pio_sm_configure(t.sm, c);
  pio_sm_clear_fifos(t.sm);
  pio_sm_restart(t.sm);
  uint32_t side = high ? 1 : 0;
  if (first) {
    // Drive the present level before the pin changes hands, so it does not glitch.
    pio_sm_exec(t.sm, A::set(SetDest::kPins, side).side(side));
    pio_sm_exec(t.sm, A::set(SetDest::kPindirs, 1).side(side));
    pio_gpio_hand_over(t.sm, t.pin);
  }
  pio_sm_try_put(t.sm, tone_loop_count(half_cycles));
  pio_sm_exec(t.sm, A::pull().side(side));
  pio_sm_exec(t.sm, A::mov(MovDest::kY, MovSrc::kOsr).side(side));
  pio_sm_exec(t.sm, A::jmp(t.offset + (high ? tp::kLow : tp::kHigh)).side(side));
  pio_sm_set_enabled(t.sm, true);
}

void stop(Tone& t) {
  pio_sm_set_enabled(t.sm, false);
  gpio_make_output(t.pin);
  pio_release(t.sm, tp::kProgram);
  t.pin = kNoPin;
}

// Ends timed tones; runs in the 1 ms tick interrupt.
void tone_tick() {
  uint32_t now = time_ms();
  for (Tone& t : g_tones) {
    if (t.pin != kNoPin && t.timed && static_cast<int32_t>(now - t.stop_ms) >= 0) stop(t);
  }
}

}  // namespace

// Masked throughout: the tick interrupt may end a timed tone.
void tone(uint8_t pin, unsigned int frequency, unsigned long duration) {
  if (!gpio_valid(pin)) return;
  if (frequency == 0) {
    noTone(pin);
    return;
  }
  uint32_t saved = chip::irq_save();
  Tone* t = find(pin);
  bool first = t == nullptr;
  if (first) {
    t = find(kNoPin);
    if (t && pio_claim(tp::kProgram, t->sm, t->offset)) {
      t->pin = pin;
    } else {
      t = nullptr;
    }
  }
  if (t) {
    start(*t, tone_half_period_cycles(chip::clk_sys_hz(), frequency), first);
    // Ends on the first tick at least `duration` ms from now: the tick count may be up to 1 ms
    // behind the microsecond counter.
    t->timed = duration != 0;
    t->stop_ms = time_ms() + static_cast<uint32_t>(duration) + 1;
    if (t->timed && !g_tick_hooked) g_tick_hooked = time_add_tick_hook(tone_tick);
  }
  chip::irq_restore(saved);
}

void noTone(uint8_t pin) {
  uint32_t saved = chip::irq_save();
  if (Tone* t = find(pin)) stop(*t);
  chip::irq_restore(saved);
}
