// The DMA controller of the virtual board: twelve channels whose transfers are paced by the
// DREQs of the board's own timed blocks (the PIO, SPI and UART models), by the four pacing
// timers or by nothing, each transfer a read and a write through the board's memory map at
// clk_sys cycles of simulated time. rp2040js's DMA does every transfer at once, with no credit
// count, no bus errors, chaining to channel n by default and DREQs from its own untimed blocks,
// so this one takes over the DMA's registers.
//
// Model (RP2040 datasheet 2.5 and the register map's DMA descriptions):
// - A trigger (a nonzero write to CTRL_TRIG, AL1_TRANS_COUNT_TRIG, AL2_WRITE_ADDR_TRIG,
//   AL3_READ_ADDR_TRIG, a MULTI_CHAN_TRIGGER bit, a chain from another channel) starts an
//   enabled channel that is not BUSY: BUSY rises and TRANS_COUNT takes its reload value. A zero
//   written to a trigger register is a null trigger: no start, and with IRQ_QUIET an interrupt.
// - One transfer is issued per clk_sys cycle over all channels; a transfer issued in cycle c
//   reads in cycle c + 1 and writes in cycle c + 2 (the read and write masters pipelined, so
//   back-to-back transfers keep one a cycle). A trigger in cycle T issues first in T + 1. The
//   datasheet says "one read access and one write access ... every clock cycle"; the two-cycle
//   pipeline depth and the trigger's one cycle are this board's reading (no figure is given).
// - READ_ADDR reads back the next address to be read (it moves as each read completes),
//   WRITE_ADDR the next to be written and TRANS_COUNT the transfers left (each as a write
//   completes); INCR_READ/INCR_WRITE step by DATA_SIZE; RING_SIZE n wraps the address RING_SEL
//   picks on a 1 << n byte boundary.
// - Pacing by credits (2.5.3.2, the credit-based DREQ scheme; DBG_CTDREQ [5:0]): each DREQ
//   source pulses once for every slot it gains (a TX FIFO word taken, an RX FIFO word arrived),
//   each pulse adds one to the counter of every channel selecting that DREQ (saturating at 63),
//   each transfer issued takes one, and a channel issues only with a nonzero count, from the
//   cycle after the pulse. A new TREQ_SEL, or a write to DBG_CTDREQ, restarts the handshake: the
//   counter takes the slots the source has then (this board's reading of "re-initiate DREQ
//   handshake"). The PIO's TX DREQ counts free TX FIFO slots, its RX DREQ words in the RX FIFO;
//   SPI's and UART's only while SSPDMACR/UARTDMACR TXDMAE or RXDMAE is set.
// - TIMER0..3 (X [31:16], Y [15:0]) pulse in every cycle k where floor(k X / Y) steps, at most
//   once a cycle, counted from the write; a paced channel counts only the pulses while it is
//   BUSY (this board's reading). TREQ_SEL 0x3f is permanent: a transfer every free cycle.
// - HIGH_PRIORITY: in each scheduling round every ready high-priority channel issues once,
//   round robin, then a single ready low-priority channel, round robin; with none of either
//   ready the round goes on with the other kind.
// - A read or write where nothing answers the DMA (no memory or peripheral there; the SIO and
//   the core's private peripherals are not on the DMA's bus) sets READ_ERROR or WRITE_ERROR
//   (AHB_ERROR their OR), ends the sequence (BUSY low, transfers in flight dropped, no chain)
//   and raises the channel's interrupt whatever IRQ_QUIET says; the run goes on.
// - CHAN_ABORT ends a channel's sequence at once (BUSY low, TRANS_COUNT 0, no interrupt, no
//   chain); transfers already issued still complete, and the bit reads 1 until they have.
// - INTR is raised as a sequence completes (without IRQ_QUIET); INTS0/1 = (INTR & INTE) | INTF
//   drive DMA_IRQ_0 (11) and DMA_IRQ_1 (12); a 1 written to INTR, INTS0 or INTS1 clears.
// - BSWAP reverses the bytes of a halfword or word on its way; a byte or halfword written to a
//   peripheral reaches it in every lane of the word (the bus's replication, as for the core).
// - RESETS.dma holds the block from power-on: held, it reads 0, takes no writes and moves
//   nothing.
// Not modelled: the sniffer (SNIFF_CTRL.EN set stops the run), FIFO_LEVELS (reads 0), bus
// contention with the core, DREQs of PWM, I2C, ADC and XIP (a channel triggered on one stops
// the run), an address not aligned to DATA_SIZE (stops the run).
import { aliasedValue } from './atomic-alias.js';
import { answers, SIO_BASE, PPB_BASE } from './memory-map.js';

const DMA_BASE = 0x50000;
const CHANNELS = 12;
const RESETS_DMA = 1 << 2;
const IRQ_DMA = [11, 12];

// Per channel, 0x40 apart: the four registers and their three alias layouts.
const READ_ADDR = 0, WRITE_ADDR = 1, TRANS_COUNT = 2, CTRL = 3;
const LAYOUT = [
  [READ_ADDR, WRITE_ADDR, TRANS_COUNT, CTRL], // CTRL_TRIG triggers
  [CTRL, READ_ADDR, WRITE_ADDR, TRANS_COUNT], // AL1: TRANS_COUNT_TRIG
  [CTRL, TRANS_COUNT, READ_ADDR, WRITE_ADDR], // AL2: WRITE_ADDR_TRIG
  [CTRL, WRITE_ADDR, TRANS_COUNT, READ_ADDR], // AL3: READ_ADDR_TRIG
];
const INTR = 0x400, INTE0 = 0x404, INTF0 = 0x408, INTS0 = 0x40c, INTE1 = 0x414, INTF1 = 0x418, INTS1 = 0x41c;
const TIMER0 = 0x420;
const MULTI_CHAN_TRIGGER = 0x430, SNIFF_CTRL = 0x434, SNIFF_DATA = 0x438, FIFO_LEVELS = 0x440;
const CHAN_ABORT = 0x444, N_CHANNELS = 0x448;
const DBG_CTDREQ = 0x800, DBG_TCR = 0x804;

const AHB_ERROR = 1 << 31, READ_ERROR = 1 << 30, WRITE_ERROR = 1 << 29, BUSY = 1 << 24;
const BSWAP = 1 << 22, IRQ_QUIET = 1 << 21, RING_SEL = 1 << 10, INCR_WRITE = 1 << 5, INCR_READ = 1 << 4;
const HIGH_PRIORITY = 1 << 1, EN = 1 << 0;
const CTRL_WRITABLE = 0x00ffffff & ~BUSY; // SNIFF_EN .. EN
const CREDIT_MAX = 63; // DBG_CTDREQ [5:0]

// TREQ_SEL values (2.5.3.1, System DREQ Table; the register map's TIMER0..PERMANENT).
export const DREQ = {
  ...Object.fromEntries([0, 1].flatMap((p) => [0, 1, 2, 3].flatMap((i) => [
    [`PIO${p}_TX${i}`, p * 8 + i], [`PIO${p}_RX${i}`, p * 8 + 4 + i]]))),
  SPI0_TX: 16, SPI0_RX: 17, SPI1_TX: 18, SPI1_RX: 19,
  UART0_TX: 20, UART0_RX: 21, UART1_TX: 22, UART1_RX: 23,
  ...Object.fromEntries([0, 1, 2, 3, 4, 5, 6, 7].map((i) => [`PWM_WRAP${i}`, 24 + i])),
  I2C0_TX: 32, I2C0_RX: 33, I2C1_TX: 34, I2C1_RX: 35, ADC: 36, XIP_STREAM: 37, XIP_SSITX: 38, XIP_SSIRX: 39,
  TIMER0: 59, TIMER1: 60, TIMER2: 61, TIMER3: 62, PERMANENT: 63,
};
const DREQ_NAME = Object.fromEntries(Object.entries(DREQ).map(([k, v]) => [v, k]));
const SIZES = [1, 2, 4];

const bswap = (v, size) => (size === 4 ? (((v & 0xff) << 24) | ((v & 0xff00) << 8) | ((v >>> 8) & 0xff00) | (v >>> 24)) >>> 0
  : size === 2 ? ((v & 0xff) << 8) | ((v >>> 8) & 0xff) : v);

// Nothing of the SIO or the core's private peripheral bus is on the bus the DMA masters.
const dmaAnswers = (a) => answers(a) && a >>> 28 !== SIO_BASE >>> 28 && a >>> 28 !== PPB_BASE >>> 28;

class Channel {
  constructor(dma, index) {
    this.dma = dma;
    this.index = index;
    this.reset();
  }

  reset() {
    this.ctrl = 0; // CHAIN_TO resets to 0 (the register map's reset value), not to the channel itself
    this.readAddr = 0; // as read back: the next address a read completes at
    this.writeAddr = 0;
    this.count = 0; // TRANS_COUNT as read back: writes still to complete
    this.reload = 0; // DBG_TCR
    this.nextRead = 0; // the address generator's, one transfer ahead of the reads
    this.nextWrite = 0;
    this.toIssue = 0;
    this.inFlight = 0;
    this.credits = 0; // DBG_CTDREQ
    this.creditFrom = 0; // first cycle the count may be spent in
    this.pacedFrom = 0; // timer pacing: pulses are counted from this cycle on
  }

  get busy() { return !!(this.ctrl & BUSY); }
  get enabled() { return !!(this.ctrl & EN); }
  get treq() { return (this.ctrl >>> 15) & 0x3f; }
  get chainTo() { return (this.ctrl >>> 11) & 0xf; }
  get size() { return SIZES[(this.ctrl >>> 2) & 3] ?? 4; }
  get ringMask() {
    const n = (this.ctrl >>> 6) & 0xf;
    return n ? (1 << n) - 1 : 0;
  }
  get high() { return !!(this.ctrl & HIGH_PRIORITY); }

  step(addr, incr, ringed) {
    if (!incr) return addr;
    const m = ringed ? this.ringMask : 0;
    return m ? ((addr & ~m) | ((addr + this.size) & m)) >>> 0 : (addr + this.size) >>> 0;
  }
}

export class TimedDma {
  constructor(board) {
    this.board = board;
    this.mcu = board.mcu;
    this.channels = Array.from({ length: CHANNELS }, (_, i) => new Channel(this, i));
    this.log = []; // { ns, ch, read, write, value }: every transfer's write, for tests
    this.triggers = []; // { ns, ch }: every channel start
    this.errors = []; // { ns, ch, what, address }
    this.unmodelled = [];
    this.held = true;
    this.cycleNs = 1e9 / this.mcu.clkSys;
    this.inTransfer = false;
    this.reset();
    // DREQ sources: how many slots each has now (free TX slots, RX words), and what it had.
    this.sources = new Map();
    this.addSources();
    this.mcu.peripherals[DMA_BASE] = {
      readUint32: (offset) => this.access(() => (this.held ? this.heldAccess(offset, false) : this.read(offset & 0xfff))),
      writeUint32: (offset, value) => this.access(() => (this.held ? this.heldAccess(offset, true) : this.write(offset & 0xfff, value >>> 0, value >>> 0))),
      writeUint32Atomic: (offset, value, type) => this.access(() => {
        if (this.held) return this.heldAccess(offset, true);
        const o = offset & 0xfff;
        this.write(o, type ? aliasedValue(this.peek(o), value, type) : value >>> 0, value >>> 0);
      }),
    };
    board.resets.follow(RESETS_DMA, (held) => {
      this.advanceTo(board.ns);
      this.held = held;
      if (held) this.reset();
      else for (const ch of this.channels) this.handshake(ch); // each channel's DREQ handshake starts
      this.updateLines();
      board.reschedule();
    });
    board.mcu.addClockListener((hz) => {
      this.advanceTo(board.ns);
      const cycles = (c) => (c === Infinity ? c : Math.ceil((c * this.cycleNs * hz) / 1e9 - 1e-6));
      this.pending.forEach((p) => { p.cycle = cycles(p.cycle); });
      this.freeCycle = cycles(this.freeCycle);
      for (const ch of this.channels) ch.creditFrom = cycles(ch.creditFrom);
      this.cycleNs = 1e9 / hz;
      board.reschedule();
    });
    board.addTimedDevice(this);
  }

  reset() {
    for (const ch of this.channels) ch.reset();
    this.intr = 0;
    this.inte = [0, 0];
    this.intf = [0, 0];
    this.timers = [0, 1, 2, 3].map(() => ({ x: 0, y: 0, origin: 0 }));
    this.sniffData = 0;
    this.sniffCtrl = 0;
    this.pending = []; // { cycle, ch, kind: 'read' | 'write', read, write, value }: issued transfers, in time order
    this.freeCycle = 0; // the first cycle a transfer may be issued in
    this.rrHigh = -1;
    this.rrLow = -1;
    this.servedHigh = 0;
    this.aborting = 0;
  }

  heldAccess(offset, write) {
    this.board.resets.heldAccess('DMA', offset & 0xfff, write);
    return 0;
  }

  // --- DREQ sources ---

  addSources() {
    const { pio, spi, uart } = this.board;
    pio?.blocks.forEach((b, p) => b.sms.forEach((sm, i) => {
      this.source(p * 8 + i, () => sm.txDepth - sm.tx.length);
      this.source(p * 8 + 4 + i, () => sm.rx.length);
    }));
    spi?.blocks.forEach((b, i) => {
      this.source(DREQ.SPI0_TX + 2 * i, () => (b.dmacr & 2 && !b.held ? 8 - b.tx.length : 0));
      this.source(DREQ.SPI0_RX + 2 * i, () => (b.dmacr & 1 && !b.held ? b.rx.length : 0));
    });
    uart?.uarts.forEach((u, i) => {
      this.source(DREQ.UART0_TX + 2 * i, () => (u.dmacr & 2 && !u.held ? u.depth - u.txFifo.length : 0));
      this.source(DREQ.UART0_RX + 2 * i, () => (u.dmacr & 1 && !u.held ? u.rxFifo.length : 0));
    });
  }

  source(dreq, slots) {
    this.sources.set(dreq, { slots, had: slots() });
  }

  // A block's FIFOs or DMA enables changed at time `ns`: every slot a source gained is a pulse.
  dreqsChanged(ns) {
    const cycle = this.cycleAtOrBefore(ns);
    let pulsed = false;
    for (const [dreq, s] of this.sources) {
      const now = s.slots();
      if (now > s.had) {
        for (const ch of this.channels) if (ch.treq === dreq) this.credit(ch, now - s.had, cycle);
        pulsed = true;
      }
      s.had = now;
    }
    if (pulsed) this.board.reschedule();
  }

  credit(ch, n, cycle) {
    if (ch.credits === 0) ch.creditFrom = cycle + 1;
    ch.credits = Math.min(CREDIT_MAX, ch.credits + n);
  }

  // The handshake restarts: the count becomes the slots the source has now.
  handshake(ch) {
    const s = this.sources.get(ch.treq);
    ch.credits = s ? Math.min(CREDIT_MAX, s.slots()) : 0;
    ch.creditFrom = this.cycleAtOrAfter(this.board.ns) + 1;
    ch.pacedFrom = ch.creditFrom;
  }

  // --- time ---

  cycleAtOrAfter(t) { return Math.ceil(t / this.cycleNs - 1e-6); }
  cycleAtOrBefore(t) { return Math.floor(t / this.cycleNs + 1e-6); }
  ns(cycle) { return cycle * this.cycleNs; }

  // Pacing timer pulses in cycles (from, to], counted from the timer's write.
  timerPulses(timer, from, to) {
    const { x, y, origin } = timer;
    if (!x || !y || to <= from) return 0;
    if (x >= y) return Math.max(0, to - Math.max(from, origin));
    const f = (c) => Math.floor((Math.max(0, c - origin) * x) / y);
    return f(to) - f(from);
  }
  // The first cycle after `from` with a pulse.
  nextTimerPulse(timer, from) {
    const { x, y, origin } = timer;
    if (!x || !y) return Infinity;
    if (x >= y) return Math.max(from, origin) + 1;
    const m = Math.floor((Math.max(0, from - origin) * x) / y);
    return origin + Math.ceil(((m + 1) * y) / x);
  }

  // The first cycle at or after `cycle` in which `ch` could be issued, Infinity if none.
  readyCycle(ch, cycle) {
    if (!ch.busy || !ch.enabled || ch.toIssue === 0 || this.aborting & (1 << ch.index)) return Infinity;
    const treq = ch.treq;
    const from = Math.max(cycle, ch.creditFrom);
    if (treq === DREQ.PERMANENT || ch.credits > 0) return from;
    if (treq >= DREQ.TIMER0) return Math.max(from, this.nextTimerPulse(this.timers[treq - DREQ.TIMER0], ch.pacedFrom - 1) + 1);
    return Infinity;
  }

  // Banks a timer-paced channel's pulses in the cycles before `c` as credits usable in c.
  bankTimer(ch, c) {
    const treq = ch.treq;
    if (treq < DREQ.TIMER0 || treq === DREQ.PERMANENT || !ch.busy || c <= ch.pacedFrom) return;
    const n = this.timerPulses(this.timers[treq - DREQ.TIMER0], ch.pacedFrom - 1, c - 1);
    ch.pacedFrom = c;
    if (n) this.credit(ch, n, c - 1);
  }

  nextIssueCycle() {
    let best = Infinity;
    for (const ch of this.channels) best = Math.min(best, this.readyCycle(ch, this.freeCycle));
    return best;
  }

  nextEventNs() {
    if (this.held) return Infinity;
    const issue = this.nextIssueCycle();
    const p = this.pending.length ? this.pending[0].cycle : Infinity;
    return this.ns(Math.min(issue, p));
  }

  // Runs every DMA action due at or before `ns`.
  advanceTo(ns) {
    this.run((t) => t <= ns + 1e-6);
  }
  // Runs every DMA action due before `ns` (a block about to act at `ns` sees them done); true
  // when there were any, so the block looks at its FIFOs again before it acts.
  advanceBefore(ns) {
    if (this.inTransfer || !(this.nextEventNs() < ns - 1e-6)) return false;
    this.run((t) => t < ns - 1e-6);
    return true;
  }

  run(due) {
    if (this.inTransfer || this.held) return;
    for (;;) {
      const t = this.nextEventNs();
      if (!due(t)) break;
      const c = Math.round(t / this.cycleNs);
      if (this.pending.length && this.pending[0].cycle <= c) this.complete(this.pending.shift(), c);
      else this.issue(c);
    }
  }

  // Picks the channel to issue in cycle c (HIGH_PRIORITY rounds, round robin in each kind).
  pick(c) {
    const ready = this.channels.filter((ch) => this.readyCycle(ch, c) <= c);
    if (!ready.length) return null;
    const after = (list, last) => list.find((ch) => ch.index > last) ?? list[0];
    const high = ready.filter((ch) => ch.high && !(this.servedHigh & (1 << ch.index)));
    if (high.length) {
      const ch = after(high, this.rrHigh);
      this.servedHigh |= 1 << ch.index;
      this.rrHigh = ch.index;
      return ch;
    }
    this.servedHigh = 0;
    const low = ready.filter((ch) => !ch.high);
    if (!low.length) return this.pick(c); // only high-priority channels, all served: a new round
    const ch = after(low, this.rrLow);
    this.rrLow = ch.index;
    return ch;
  }

  issue(c) {
    for (const ch of this.channels) this.bankTimer(ch, c);
    const ch = this.pick(c);
    if (!ch) {
      this.freeCycle = c + 1;
      return;
    }
    if (ch.treq !== DREQ.PERMANENT) ch.credits--;
    const size = ch.size;
    if ((ch.nextRead | ch.nextWrite) & (size - 1)) {
      this.unsupported(`channel ${ch.index}: an address not aligned to DATA_SIZE (READ_ADDR 0x${ch.nextRead.toString(16)}, WRITE_ADDR 0x${ch.nextWrite.toString(16)}, ${size} bytes)`);
      return;
    }
    const transfer = { cycle: c + 1, ch, kind: 'read', read: ch.nextRead, write: ch.nextWrite, size, value: 0 };
    ch.nextRead = ch.step(ch.nextRead, ch.ctrl & INCR_READ, !(ch.ctrl & RING_SEL));
    ch.nextWrite = ch.step(ch.nextWrite, ch.ctrl & INCR_WRITE, !!(ch.ctrl & RING_SEL));
    transfer.nextRead = ch.nextRead;
    transfer.nextWrite = ch.nextWrite;
    ch.toIssue--;
    ch.inFlight++;
    this.freeCycle = c + 1;
    this.insert(transfer);
  }

  insert(p) {
    let i = this.pending.length;
    while (i > 0 && this.pending[i - 1].cycle > p.cycle) i--;
    this.pending.splice(i, 0, p);
  }

  // A transfer's read or write, in its cycle, through the bus.
  complete(p, c) {
    const ch = p.ch;
    const t = this.ns(c);
    if (p.dropped) {
      this.settle(ch, t);
      return;
    }
    if (p.kind === 'read') {
      const v = this.bus(t, () => this.busRead(p.read, p.size));
      if (v === null) return this.busError(ch, READ_ERROR, p.read, t);
      ch.readAddr = p.nextRead;
      p.value = ch.ctrl & BSWAP ? bswap(v, p.size) : v;
      p.kind = 'write';
      p.cycle = c + 1;
      this.insert(p);
      return;
    }
    const ok = this.bus(t, () => this.busWrite(p.write, p.size, p.value));
    if (!ok) return this.busError(ch, WRITE_ERROR, p.write, t);
    ch.writeAddr = p.nextWrite;
    if (ch.busy) ch.count = Math.max(0, ch.count - 1);
    this.log.push({ ns: t, ch: ch.index, read: p.read, write: p.write, value: p.value });
    this.settle(ch, t);
  }

  // A transfer of `ch` is done (or dropped): the sequence ends with its last.
  settle(ch, t) {
    ch.inFlight--;
    if (ch.inFlight === 0) this.aborting &= ~(1 << ch.index);
    if (ch.busy && ch.toIssue === 0 && ch.inFlight === 0) this.finish(ch, t);
  }

  finish(ch, t) {
    ch.ctrl &= ~BUSY;
    if (!(ch.ctrl & IRQ_QUIET)) this.raise(ch);
    if (ch.chainTo !== ch.index) this.trigger(this.channels[ch.chainTo], t);
  }

  busError(ch, flag, address, t) {
    ch.ctrl = (ch.ctrl | flag) & ~BUSY;
    ch.toIssue = 0;
    ch.inFlight--;
    for (const p of this.pending) if (p.ch === ch) p.dropped = true;
    if (ch.inFlight === 0) this.aborting &= ~(1 << ch.index);
    this.errors.push({ ns: t, ch: ch.index, what: flag === READ_ERROR ? 'read' : 'write', address });
    this.raise(ch);
  }

  // The access happens at the transfer's own time: the blocks it reaches see it then.
  bus(t, fn) {
    const board = this.board;
    const saved = [board.busNs, board.edgeTimeNs];
    board.busNs = t;
    board.edgeTimeNs = t;
    this.inTransfer = true;
    try {
      return fn();
    } finally {
      this.inTransfer = false;
      [board.busNs, board.edgeTimeNs] = saved;
    }
  }

  busRead(a, size) {
    if (!dmaAnswers(a >>> 0)) return null;
    const m = this.mcu;
    return size === 4 ? m.readUint32(a) >>> 0 : size === 2 ? m.readUint16(a) & 0xffff : m.readUint8(a) & 0xff;
  }

  busWrite(a, size, v) {
    if (!dmaAnswers(a >>> 0)) return false;
    const m = this.mcu;
    if (size === 4) m.writeUint32(a, v);
    else if (size === 2) m.writeUint16(a, v & 0xffff);
    else m.writeUint8(a, v & 0xff);
    return true;
  }

  // --- triggers, interrupts ---

  trigger(ch, t) {
    if (!ch.enabled || ch.busy) return;
    const treq = ch.treq;
    if (treq !== DREQ.PERMANENT && treq < DREQ.TIMER0 && !this.sources.has(treq)) {
      this.unsupported(`channel ${ch.index}: TREQ_SEL ${treq} (${DREQ_NAME[treq] ?? 'reserved'}), a DREQ the board does not raise`);
      return;
    }
    this.triggers.push({ ns: t, ch: ch.index });
    ch.ctrl |= BUSY;
    ch.count = ch.reload;
    ch.toIssue = ch.reload;
    const next = this.cycleAtOrAfter(t) + 1;
    if (treq >= DREQ.TIMER0 && treq !== DREQ.PERMANENT) ch.pacedFrom = next;
    if (ch.creditFrom < next) ch.creditFrom = next;
    if (ch.toIssue === 0 && ch.inFlight === 0) this.finish(ch, t);
    this.board.reschedule();
  }

  raise(ch) {
    this.intr |= 1 << ch.index;
    this.updateLines();
  }

  ints(n) {
    return ((this.intr & this.inte[n]) | this.intf[n]) & 0xffff;
  }

  updateLines() {
    for (const n of [0, 1]) this.mcu.setInterrupt(IRQ_DMA[n], !this.held && !!this.ints(n));
  }

  // --- registers ---

  access(fn) {
    this.advanceTo(this.board.ns);
    // Nothing the firmware changes now can issue a transfer in a cycle already past.
    this.freeCycle = Math.max(this.freeCycle, this.cycleAtOrAfter(this.board.ns));
    const result = fn();
    this.board.reschedule();
    return result;
  }

  channelRegister(offset) {
    if (offset >= CHANNELS * 0x40) return null;
    return { ch: this.channels[offset >> 6], alias: (offset >> 4) & 3, reg: LAYOUT[(offset >> 4) & 3][(offset >> 2) & 3], trig: (offset & 0xc) === 0xc };
  }

  ctrlValue(ch) {
    const errors = ch.ctrl & (READ_ERROR | WRITE_ERROR);
    return (ch.ctrl | (errors ? AHB_ERROR : 0)) >>> 0;
  }

  peek(offset) {
    const r = this.channelRegister(offset);
    if (r) return [r.ch.readAddr, r.ch.writeAddr, r.ch.count, this.ctrlValue(r.ch)][r.reg] >>> 0;
    return this.read(offset);
  }

  read(offset) {
    const r = this.channelRegister(offset);
    if (r) return this.peek(offset);
    if (offset >= DBG_CTDREQ && offset < DBG_CTDREQ + CHANNELS * 0x40) {
      const ch = this.channels[(offset - DBG_CTDREQ) >> 6];
      if ((offset & 0x3f) === 0) {
        this.bankTimer(ch, this.cycleAtOrAfter(this.board.ns));
        return ch.credits;
      }
      return (offset & 0x3f) === 4 ? ch.reload >>> 0 : 0;
    }
    switch (offset) {
      case INTR: return this.intr;
      case INTE0: return this.inte[0];
      case INTF0: return this.intf[0];
      case INTS0: return this.ints(0);
      case INTE1: return this.inte[1];
      case INTF1: return this.intf[1];
      case INTS1: return this.ints(1);
      case MULTI_CHAN_TRIGGER: return 0;
      case SNIFF_CTRL: return this.sniffCtrl;
      case SNIFF_DATA: return this.sniffData;
      case FIFO_LEVELS: return 0;
      case CHAN_ABORT: return this.aborting;
      case N_CHANNELS: return CHANNELS;
    }
    if (offset >= TIMER0 && offset < TIMER0 + 16) {
      const tm = this.timers[(offset - TIMER0) >> 2];
      return ((tm.x << 16) | tm.y) >>> 0;
    }
    return 0;
  }

  // raw: the bits written, before an atomic alias merged them (for write-1-to-clear).
  write(offset, value, raw) {
    const t = this.board.ns;
    const r = this.channelRegister(offset);
    if (r) {
      const ch = r.ch;
      switch (r.reg) {
        case READ_ADDR: ch.readAddr = ch.nextRead = value; break;
        case WRITE_ADDR: ch.writeAddr = ch.nextWrite = value; break;
        case TRANS_COUNT: ch.reload = value; break;
        case CTRL: {
          const oldTreq = ch.treq;
          const cleared = raw & (READ_ERROR | WRITE_ERROR);
          ch.ctrl = ((ch.ctrl & ~CTRL_WRITABLE & ~cleared) | (value & CTRL_WRITABLE & ~(READ_ERROR | WRITE_ERROR))) >>> 0;
          ch.ctrl &= ~AHB_ERROR;
          if (ch.treq !== oldTreq) this.handshake(ch);
          if (ch.ctrl & (1 << 23) && this.sniffCtrl & 1) this.unsupported('the sniffer (SNIFF_CTRL.EN with CTRL.SNIFF_EN)');
          break;
        }
      }
      if (r.trig) {
        if (value) this.trigger(ch, t);
        else if (ch.ctrl & IRQ_QUIET) this.raise(ch); // a null trigger ends a chain of control blocks
      }
      return;
    }
    if (offset >= DBG_CTDREQ && offset < DBG_CTDREQ + CHANNELS * 0x40) {
      if ((offset & 0x3f) === 0) this.handshake(this.channels[(offset - DBG_CTDREQ) >> 6]);
      return;
    }
    if (offset >= TIMER0 && offset < TIMER0 + 16) {
      const tm = this.timers[(offset - TIMER0) >> 2];
      for (const ch of this.channels) this.bankTimer(ch, this.cycleAtOrAfter(t));
      tm.x = value >>> 16;
      tm.y = value & 0xffff;
      tm.origin = this.cycleAtOrAfter(t);
      return;
    }
    switch (offset) {
      case INTR:
      case INTS0:
      case INTS1:
        this.intr &= ~raw & 0xffff;
        break;
      case INTE0: this.inte[0] = value & 0xffff; break;
      case INTF0: this.intf[0] = value & 0xffff; break;
      case INTE1: this.inte[1] = value & 0xffff; break;
      case INTF1: this.intf[1] = value & 0xffff; break;
      case MULTI_CHAN_TRIGGER:
        for (const ch of this.channels) if (value & (1 << ch.index)) this.trigger(ch, t);
        break;
      case SNIFF_CTRL:
        this.sniffCtrl = value & 0xfff;
        if (value & 1) this.unsupported('the sniffer (SNIFF_CTRL.EN)');
        break;
      case SNIFF_DATA: this.sniffData = value; break;
      case CHAN_ABORT:
        for (const ch of this.channels) {
          if (!(value & (1 << ch.index))) continue;
          ch.ctrl &= ~BUSY;
          ch.toIssue = 0;
          ch.count = 0;
          if (ch.inFlight) this.aborting |= 1 << ch.index;
        }
        break;
    }
    this.updateLines();
  }

  unsupported(what) {
    this.unmodelled.push({ ns: this.board.ns, what });
    this.board.halt(`DMA: ${what} is not modelled by the virtual board`);
  }
}

export function attachTimedDma(board) {
  return new TimedDma(board);
}
