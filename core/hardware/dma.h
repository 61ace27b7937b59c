// The DMA controller through the chip API's names and meanings. Channels are claimed on the
// core's one set of DMA claims (dma/dma_channels.h). The block leaves reset before setup() in
// every image that includes this header (as the chip API's start-up releases every block), so
// a library that drives a fixed channel without claiming it finds the block running; images
// that do not include it keep the DMA in reset. Register fields are the register map's
// (CHx_CTRL_TRIG, CHAN_ABORT, MULTI_CHAN_TRIGGER, INTE0/INTS0, INTE1/INTS1).
#pragma once
#include "hardware/address_mapped.h"
#include "hardware/dreq.h"
#include "hardware/regs/dma.h"
#include "hardware/structs/dma.h"
#include "pico/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NUM_DMA_CHANNELS 12u

void dma_api_unreset(void);
// One entry in the static constructors per file of the sketch or its libraries that includes
// this header (the call does the work once); not in the core's own, which every image links.
#ifndef HARDWARE_API_NO_START_UP
__attribute__((constructor, used)) static void dma_api_unreset_at_start(void) { dma_api_unreset(); }
#endif

// CTRL DATA_SIZE: the size of each transfer.
enum dma_channel_transfer_size {
  DMA_SIZE_8 = 0,
  DMA_SIZE_16 = 1,
  DMA_SIZE_32 = 2,
};

// A channel's CTRL value, built before it is written.
typedef struct {
  uint32_t ctrl;
} dma_channel_config;

// --- claims ---

void dma_channel_claim(uint channel);  // panics if the channel is taken
void dma_claim_mask(uint32_t channel_mask);
void dma_channel_unclaim(uint channel);
void dma_unclaim_mask(uint32_t channel_mask);
// The lowest free channel, claimed; -1 if none (panic if required).
int dma_claim_unused_channel(bool required);
bool dma_channel_is_claimed(uint channel);

// --- configuration (no hardware touched) ---

static inline uint32_t _dma_field(uint32_t ctrl, uint32_t bits, uint lsb, uint32_t value) {
  return (ctrl & ~bits) | ((value << lsb) & bits);
}

static inline void channel_config_set_read_increment(dma_channel_config *c, bool incr) {
  c->ctrl = _dma_field(c->ctrl, DMA_CH0_CTRL_TRIG_INCR_READ_BITS, DMA_CH0_CTRL_TRIG_INCR_READ_LSB, incr);
}
static inline void channel_config_set_write_increment(dma_channel_config *c, bool incr) {
  c->ctrl = _dma_field(c->ctrl, DMA_CH0_CTRL_TRIG_INCR_WRITE_BITS, DMA_CH0_CTRL_TRIG_INCR_WRITE_LSB, incr);
}
// TREQ_SEL: a DREQ_ number (hardware/dreq.h), a pacing timer, or DREQ_FORCE (unpaced).
static inline void channel_config_set_dreq(dma_channel_config *c, uint dreq) {
  c->ctrl = _dma_field(c->ctrl, DMA_CH0_CTRL_TRIG_TREQ_SEL_BITS, DMA_CH0_CTRL_TRIG_TREQ_SEL_LSB, dreq);
}
// CHAIN_TO: the channel triggered at completion; the channel itself for none.
static inline void channel_config_set_chain_to(dma_channel_config *c, uint chain_to) {
  c->ctrl = _dma_field(c->ctrl, DMA_CH0_CTRL_TRIG_CHAIN_TO_BITS, DMA_CH0_CTRL_TRIG_CHAIN_TO_LSB, chain_to);
}
static inline void channel_config_set_transfer_data_size(dma_channel_config *c, enum dma_channel_transfer_size size) {
  c->ctrl = _dma_field(c->ctrl, DMA_CH0_CTRL_TRIG_DATA_SIZE_BITS, DMA_CH0_CTRL_TRIG_DATA_SIZE_LSB, size);
}
// RING_SEL (write: the write address wraps, else the read address) and RING_SIZE: the
// address wraps on a (1 << size_bits)-byte boundary; 0 for none.
static inline void channel_config_set_ring(dma_channel_config *c, bool write, uint size_bits) {
  c->ctrl = _dma_field(c->ctrl, DMA_CH0_CTRL_TRIG_RING_SEL_BITS, DMA_CH0_CTRL_TRIG_RING_SEL_LSB, write);
  c->ctrl = _dma_field(c->ctrl, DMA_CH0_CTRL_TRIG_RING_SIZE_BITS, DMA_CH0_CTRL_TRIG_RING_SIZE_LSB, size_bits);
}
static inline void channel_config_set_bswap(dma_channel_config *c, bool bswap) {
  c->ctrl = _dma_field(c->ctrl, DMA_CH0_CTRL_TRIG_BSWAP_BITS, DMA_CH0_CTRL_TRIG_BSWAP_LSB, bswap);
}
// IRQ_QUIET: no interrupt at completion, only on a null trigger.
static inline void channel_config_set_irq_quiet(dma_channel_config *c, bool irq_quiet) {
  c->ctrl = _dma_field(c->ctrl, DMA_CH0_CTRL_TRIG_IRQ_QUIET_BITS, DMA_CH0_CTRL_TRIG_IRQ_QUIET_LSB, irq_quiet);
}
static inline void channel_config_set_high_priority(dma_channel_config *c, bool high_priority) {
  c->ctrl = _dma_field(c->ctrl, DMA_CH0_CTRL_TRIG_HIGH_PRIORITY_BITS, DMA_CH0_CTRL_TRIG_HIGH_PRIORITY_LSB, high_priority);
}
// EN: a channel not enabled holds its triggers (it pauses).
static inline void channel_config_set_enable(dma_channel_config *c, bool enable) {
  c->ctrl = _dma_field(c->ctrl, DMA_CH0_CTRL_TRIG_EN_BITS, DMA_CH0_CTRL_TRIG_EN_LSB, enable);
}
static inline void channel_config_set_sniff_enable(dma_channel_config *c, bool sniff_enable) {
  c->ctrl = _dma_field(c->ctrl, DMA_CH0_CTRL_TRIG_SNIFF_EN_BITS, DMA_CH0_CTRL_TRIG_SNIFF_EN_LSB, sniff_enable);
}
static inline uint32_t channel_config_get_ctrl_value(const dma_channel_config *config) { return config->ctrl; }

// The chip API's defaults: read increment on, write increment off, 32-bit transfers, unpaced
// (DREQ_FORCE), chained to itself (no chain), no ring, no byte swap, completion interrupts
// on, normal priority, no sniffing, enabled.
static inline dma_channel_config dma_channel_get_default_config(uint channel) {
  dma_channel_config c = {0};
  channel_config_set_read_increment(&c, true);
  channel_config_set_write_increment(&c, false);
  channel_config_set_dreq(&c, DREQ_FORCE);
  channel_config_set_chain_to(&c, channel);
  channel_config_set_transfer_data_size(&c, DMA_SIZE_32);
  channel_config_set_ring(&c, false, 0);
  channel_config_set_bswap(&c, false);
  channel_config_set_irq_quiet(&c, false);
  channel_config_set_high_priority(&c, false);
  channel_config_set_sniff_enable(&c, false);
  channel_config_set_enable(&c, true);
  return c;
}

// What the channel's CTRL holds now (its status bits left out).
static inline dma_channel_config dma_get_channel_config(uint channel) {
  dma_channel_config c = {dma_hw->ch[channel].al1_ctrl &
                          ~(DMA_CH0_CTRL_TRIG_AHB_ERROR_BITS | DMA_CH0_CTRL_TRIG_READ_ERROR_BITS |
                            DMA_CH0_CTRL_TRIG_WRITE_ERROR_BITS | DMA_CH0_CTRL_TRIG_BUSY_BITS)};
  return c;
}

// --- one channel ---

// Each setter writes through a trigger alias when trigger is set (CTRL_TRIG, AL3_READ_ADDR_TRIG,
// AL2_WRITE_ADDR_TRIG, AL1_TRANS_COUNT_TRIG), so the write starts the channel.
static inline void dma_channel_set_config(uint channel, const dma_channel_config *config, bool trigger) {
  if (trigger) {
    dma_hw->ch[channel].ctrl_trig = config->ctrl;
  } else {
    dma_hw->ch[channel].al1_ctrl = config->ctrl;
  }
}
static inline void dma_channel_set_read_addr(uint channel, const volatile void *read_addr, bool trigger) {
  if (trigger) {
    dma_hw->ch[channel].al3_read_addr_trig = (uintptr_t)read_addr;
  } else {
    dma_hw->ch[channel].read_addr = (uintptr_t)read_addr;
  }
}
static inline void dma_channel_set_write_addr(uint channel, volatile void *write_addr, bool trigger) {
  if (trigger) {
    dma_hw->ch[channel].al2_write_addr_trig = (uintptr_t)write_addr;
  } else {
    dma_hw->ch[channel].write_addr = (uintptr_t)write_addr;
  }
}
static inline void dma_channel_set_trans_count(uint channel, uint32_t trans_count, bool trigger) {
  if (trigger) {
    dma_hw->ch[channel].al1_transfer_count_trig = trans_count;
  } else {
    dma_hw->ch[channel].transfer_count = trans_count;
  }
}

// Addresses and count first, the configuration last: with trigger, its write starts the
// channel once everything else is in place.
static inline void dma_channel_configure(uint channel, const dma_channel_config *config, volatile void *write_addr,
                                         const volatile void *read_addr, uint transfer_count, bool trigger) {
  dma_channel_set_read_addr(channel, read_addr, false);
  dma_channel_set_write_addr(channel, write_addr, false);
  dma_channel_set_trans_count(channel, transfer_count, false);
  dma_channel_set_config(channel, config, trigger);
}

static inline void dma_channel_transfer_from_buffer_now(uint channel, const volatile void *read_addr, uint32_t transfer_count) {
  dma_channel_set_read_addr(channel, read_addr, false);
  dma_channel_set_trans_count(channel, transfer_count, true);
}
static inline void dma_channel_transfer_to_buffer_now(uint channel, volatile void *write_addr, uint32_t transfer_count) {
  dma_channel_set_write_addr(channel, write_addr, false);
  dma_channel_set_trans_count(channel, transfer_count, true);
}

// MULTI_CHAN_TRIGGER: the channels start together; a busy channel ignores it.
static inline void dma_start_channel_mask(uint32_t chan_mask) { dma_hw->multi_channel_trigger = chan_mask; }
static inline void dma_channel_start(uint channel) { dma_start_channel_mask(1u << channel); }

static inline bool dma_channel_is_busy(uint channel) {
  return (dma_hw->ch[channel].al1_ctrl & DMA_CH0_CTRL_TRIG_BUSY_BITS) != 0;
}
static inline void dma_channel_wait_for_finish_blocking(uint channel) {
  while (dma_channel_is_busy(channel)) {
  }
}

// Stops the channel (CHAN_ABORT) and returns once it is idle, its transfers in flight done.
// The datasheet says an abort is no completion for the interrupt, yet the chip has been seen to
// raise one (erratum RP2040-E13): the channel's interrupt enables are held off over the abort
// and the channel's flag cleared after it, so no handler sees a completion that was not.
void dma_channel_abort(uint channel);

// --- interrupts: DMA_IRQ_0 (INTE0/INTS0) and DMA_IRQ_1 (INTE1/INTS1) ---

static inline void dma_irqn_set_channel_mask_enabled(uint irq_index, uint32_t channel_mask, bool enabled) {
  io_rw_32 *inte = irq_index ? &dma_hw->inte1 : &dma_hw->inte0;
  if (enabled) {
    hw_set_bits(inte, channel_mask);
  } else {
    hw_clear_bits(inte, channel_mask);
  }
}
static inline void dma_irqn_set_channel_enabled(uint irq_index, uint channel, bool enabled) {
  dma_irqn_set_channel_mask_enabled(irq_index, 1u << channel, enabled);
}
static inline bool dma_irqn_get_channel_status(uint irq_index, uint channel) {
  return ((irq_index ? dma_hw->ints1 : dma_hw->ints0) >> channel) & 1u;
}
// INTSn is write-1-to-clear: the channel's flag, for both lines.
static inline void dma_irqn_acknowledge_channel(uint irq_index, uint channel) {
  if (irq_index) {
    dma_hw->ints1 = 1u << channel;
  } else {
    dma_hw->ints0 = 1u << channel;
  }
}

static inline void dma_set_irq0_channel_mask_enabled(uint32_t channel_mask, bool enabled) {
  dma_irqn_set_channel_mask_enabled(0, channel_mask, enabled);
}
static inline void dma_set_irq1_channel_mask_enabled(uint32_t channel_mask, bool enabled) {
  dma_irqn_set_channel_mask_enabled(1, channel_mask, enabled);
}
static inline void dma_channel_set_irq0_enabled(uint channel, bool enabled) { dma_irqn_set_channel_enabled(0, channel, enabled); }
static inline void dma_channel_set_irq1_enabled(uint channel, bool enabled) { dma_irqn_set_channel_enabled(1, channel, enabled); }
static inline bool dma_channel_get_irq0_status(uint channel) { return dma_irqn_get_channel_status(0, channel); }
static inline bool dma_channel_get_irq1_status(uint channel) { return dma_irqn_get_channel_status(1, channel); }
static inline void dma_channel_acknowledge_irq0(uint channel) { dma_irqn_acknowledge_channel(0, channel); }
static inline void dma_channel_acknowledge_irq1(uint channel) { dma_irqn_acknowledge_channel(1, channel); }

#ifdef __cplusplus
}
#endif
