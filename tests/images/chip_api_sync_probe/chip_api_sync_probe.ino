// Test image: more of the chip API at work. In turn: a DMA channel used without a claim and a
// PIO block's registers written before any program, first thing in setup; two libraries'
// handlers shared on DMA_IRQ_0, then one of them removed; spin lock claims; a spin lock and a
// critical section each held across the moment an alarm falls due; a recursive mutex entered
// three times; spi_read_blocking from a part on SPI0; clock_get_hz for each generator; then the
// watchdog enabled and never fed. After the watchdog's restart, only what it said is kept. The
// board test reads the tables below.
#include "hardware/clocks.h"
#include "hardware/dma.h"
#include "hardware/irq.h"
#include "hardware/pio.h"
#include "hardware/spi.h"
#include "hardware/sync.h"
#include "hardware/watchdog.h"
#include "pico/critical_section.h"
#include "pico/mutex.h"
#include "pico/stdlib.h"

constexpr uint kFixedChannel = 7;  // driven without a claim, as some libraries do
constexpr uint kSck = 2, kMosi = 3, kMiso = 4, kCs = 26;
constexpr uint32_t kHoldUs = 300;
constexpr uint32_t kWatchdogMs = 5;

volatile uint32_t early_copy[4];
volatile uint32_t pio_clkdiv_read, pio_wrap_read;

// Calls of the shared handlers: who (1 or 2) and which channels were raised, in order.
volatile uint32_t shared_log[8][2];
volatile uint32_t shared_count;
volatile uint32_t claimed_channel;
volatile uint32_t has_shared, exclusive_after;

volatile int32_t lock_claims[4];
volatile uint32_t lock_was_claimed;
// For the spin lock, then the critical section: held from, held to, the alarm's time, PRIMASK
// inside, PRIMASK after.
volatile uint32_t section_times[2][5];
volatile uint32_t lock_state_held;
volatile uint32_t rmutex_results[6];

volatile uint8_t spi_read[4];
volatile uint32_t spi_read_result;
volatile uint32_t clock_hz[6];

volatile uint32_t watchdog_set_us, watchdog_count_at_set;
volatile uint32_t boot_reason, boot_caused, boot_enable_caused, boot_scratch0;
volatile uint32_t done;

const uint32_t source[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
uint32_t copy_a[4], copy_b[4];

uint32_t primask() {
  uint32_t v;
  __asm volatile("mrs %0, primask" : "=r"(v));
  return v;
}

void log_call(uint32_t who) {
  uint32_t n = shared_count;
  if (n < 8) {
    shared_log[n][0] = who;
    shared_log[n][1] = dma_hw->ints0;
    shared_count = n + 1;
  }
}

// Two libraries, each acknowledging only its own channel.
void library_one_irq() {
  log_call(1);
  if (dma_channel_get_irq0_status(kFixedChannel)) dma_channel_acknowledge_irq0(kFixedChannel);
}
void library_two_irq() {
  log_call(2);
  if (dma_channel_get_irq0_status(claimed_channel)) dma_channel_acknowledge_irq0(claimed_channel);
}

void copy(uint ch, uint32_t *to) {
  dma_channel_config c = dma_channel_get_default_config(ch);
  channel_config_set_write_increment(&c, true);
  dma_channel_configure(ch, &c, to, source, 4, true);
}

int64_t note_time(alarm_id_t, void *at) {
  *static_cast<volatile uint32_t *>(at) = time_us_32();
  return 0;
}

spin_lock_t *g_lock;
uint32_t g_lock_saved;
critical_section_t g_crit;

// Held for 300 us from 100 us before an alarm falls due: the alarm runs when it is let go.
// `section` 0 is the spin lock, 1 the critical section.
void hold_across_alarm(uint section, volatile uint32_t *times) {
  add_alarm_in_us(100, note_time, const_cast<uint32_t *>(&times[2]), false);
  if (section == 0) {
    g_lock_saved = spin_lock_blocking(g_lock);
    lock_state_held = is_spin_locked(g_lock);
  } else {
    critical_section_enter_blocking(&g_crit);
  }
  times[3] = primask();
  times[0] = time_us_32();
  busy_wait_us_32(kHoldUs);
  times[1] = time_us_32();
  if (section == 0) {
    spin_unlock(g_lock, g_lock_saved);
  } else {
    critical_section_exit(&g_crit);
  }
  times[4] = primask();
}

void setup() {
  // A library that never heard of claims and releases: before anything else.
  dma_channel_config fixed = dma_channel_get_default_config(kFixedChannel);
  channel_config_set_write_increment(&fixed, true);
  dma_channel_configure(kFixedChannel, &fixed, early_copy, source, 4, true);
  dma_channel_wait_for_finish_blocking(kFixedChannel);
  dma_channel_acknowledge_irq0(kFixedChannel);  // INTR keeps the completion
  pio_sm_set_clkdiv_int_frac(pio1, 1, 25, 128);
  pio_sm_set_wrap(pio1, 1, 3, 9);
  pio_clkdiv_read = pio1->sm[1].clkdiv;
  pio_wrap_read = pio1->sm[1].execctrl & (PIO_SM0_EXECCTRL_WRAP_TOP_BITS | PIO_SM0_EXECCTRL_WRAP_BOTTOM_BITS);

  if (watchdog_caused_reboot()) {
    boot_reason = watchdog_hw->reason;
    boot_caused = 1;
    boot_enable_caused = watchdog_enable_caused_reboot();
    boot_scratch0 = watchdog_hw->scratch[0];
    done = 2;
    return;
  }

  // Shared handlers: the second library's at the highest order priority, so it runs first.
  claimed_channel = dma_claim_unused_channel(true);
  irq_add_shared_handler(DMA_IRQ_0, library_one_irq, PICO_SHARED_IRQ_HANDLER_DEFAULT_ORDER_PRIORITY);
  irq_add_shared_handler(DMA_IRQ_0, library_two_irq, PICO_SHARED_IRQ_HANDLER_HIGHEST_ORDER_PRIORITY);
  has_shared = irq_has_shared_handler(DMA_IRQ_0);
  dma_channel_set_irq0_enabled(kFixedChannel, true);
  dma_channel_set_irq0_enabled(claimed_channel, true);
  irq_set_enabled(DMA_IRQ_0, true);
  copy(kFixedChannel, copy_a);
  busy_wait_us_32(20);
  copy(claimed_channel, copy_b);
  busy_wait_us_32(20);
  irq_remove_handler(DMA_IRQ_0, library_two_irq);
  dma_channel_set_irq0_enabled(claimed_channel, false);
  copy(kFixedChannel, copy_a);
  busy_wait_us_32(20);
  irq_remove_handler(DMA_IRQ_0, library_one_irq);
  exclusive_after = irq_has_shared_handler(DMA_IRQ_0) | (irq_get_vtable_handler(DMA_IRQ_0) == library_one_irq) << 1;

  // Spin lock claims.
  spin_lock_claim(5);
  lock_was_claimed = spin_lock_is_claimed(5);
  lock_claims[0] = spin_lock_claim_unused(true);
  lock_claims[1] = spin_lock_claim_unused(true);
  spin_lock_claim_mask(0xfcu << 24);  // 26..31
  lock_claims[2] = spin_lock_claim_unused(false);
  spin_lock_unclaim(static_cast<uint>(lock_claims[1]));
  lock_claims[3] = spin_lock_claim_unused(false);

  g_lock = spin_lock_init(static_cast<uint>(lock_claims[0]));
  hold_across_alarm(0, section_times[0]);
  sleep_ms(1);
  critical_section_init(&g_crit);
  hold_across_alarm(1, section_times[1]);
  sleep_ms(1);

  // Entered three times by its owner; free only after the third exit, which a timeout shows.
  recursive_mutex_t rm;
  recursive_mutex_init(&rm);
  recursive_mutex_enter_blocking(&rm);
  rmutex_results[0] = recursive_mutex_try_enter(&rm, nullptr);
  rmutex_results[1] = recursive_mutex_enter_timeout_ms(&rm, 1);
  recursive_mutex_exit(&rm);
  recursive_mutex_exit(&rm);
  rmutex_results[2] = rm.enter_count;
  recursive_mutex_exit(&rm);
  rmutex_results[3] = rm.enter_count;
  rmutex_results[4] = recursive_mutex_try_enter(&rm, nullptr);
  recursive_mutex_exit(&rm);
  rmutex_results[5] = rm.enter_count;

  spi_init(spi0, 1000000);
  gpio_set_function(kSck, GPIO_FUNC_SPI);
  gpio_set_function(kMosi, GPIO_FUNC_SPI);
  gpio_set_function(kMiso, GPIO_FUNC_SPI);
  gpio_init(kCs);
  gpio_put(kCs, 1);
  gpio_set_dir(kCs, GPIO_OUT);
  gpio_put(kCs, 0);
  spi_read_result = spi_read_blocking(spi0, 0x5a, const_cast<uint8_t *>(spi_read), 4);
  gpio_put(kCs, 1);

  const clock_index clocks[] = {clk_ref, clk_sys, clk_peri, clk_usb, clk_adc, clk_rtc};
  for (uint i = 0; i < 6; ++i) clock_hz[i] = clock_get_hz(clocks[i]);

  watchdog_hw->scratch[0] = 0x600dcafe;
  watchdog_enable(kWatchdogMs, true);
  watchdog_set_us = time_us_32();
  watchdog_count_at_set = watchdog_get_count();
  done = 1;
  for (;;) tight_loop_contents();
}

void loop() {}
