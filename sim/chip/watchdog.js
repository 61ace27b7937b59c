// The watchdog (datasheet 4.7, the register map's WATCHDOG), timed: rp2040js counts it on a
// free-running 2 MHz timer whatever TICK says and restarts nothing. Here the tick comes from
// clk_ref every TICK.CYCLES cycles (clk_ref taken as the board's 12 MHz crystal, as the core's
// clock set-up leaves it), the counter LOAD set goes down by two a tick (erratum RP2040-E1), and
// at zero (or on CTRL.TRIGGER) the watchdog restarts the chip: REASON records TIMER or FORCE,
// the board stops, and `restartState()` gives what survives (the watchdog's own registers, as
// only rst_n_run resets it) for a fresh board booted from the same flash (`VirtualBoard`
// option `watchdog`). A restart happens only when PSM WDSEL selects processor 0; with it clear
// the firing is kept in `unmodelled` and the board runs on.
//
// Assumed, as the documents do not say what the counter does after it fired: the watchdog
// that restarted the chip is left disabled (CTRL.ENABLE clear) after the restart; under the
// other reading (still enabled at zero) no program could start again after a timeout.
// Not modelled: PAUSE_DBG0/1 and PAUSE_JTAG (kept, no debugger pause), TICK.COUNT.
import { aliasedValue } from './atomic-alias.js';

const WATCHDOG_BASE = 0x40058;
const PSM_BASE = 0x40010;
const PSM_WDSEL = 0x08;
const PSM_WDSEL_PROC0 = 1 << 15;
const CTRL = 0x00;
const LOAD = 0x04;
const REASON = 0x08;
const SCRATCH0 = 0x0c;
const TICK = 0x2c;
const CTRL_TRIGGER = 1 << 31;
const CTRL_ENABLE = 1 << 30;
const CTRL_PAUSE = 0x7 << 24; // PAUSE_DBG1, PAUSE_DBG0, PAUSE_JTAG: reset 1
const TIME_MASK = 0xffffff;
const TICK_ENABLE = 1 << 9;
const TICK_RUNNING = 1 << 10;
const TICK_CYCLES = 0x1ff;
const REASON_TIMER = 1;
const REASON_FORCE = 2;
const CLK_REF_HZ = 12e6;
const DECREMENT_PER_TICK = 2; // RP2040-E1

export class Watchdog {
  // kept: { scratch, reason, pause } from the watchdog before a restart it caused.
  constructor(board, kept = null) {
    this.board = board;
    this.scratch = Uint32Array.from(kept?.scratch ?? new Array(8).fill(0));
    this.reason = kept?.reason ?? 0;
    this.pause = kept?.pause ?? CTRL_PAUSE;
    this.enabled = false;
    this.tick = TICK_ENABLE; // TICK: ENABLE reset 1, CYCLES 0
    this.tickOrigin = 0; // ns of the tick generator's phase origin
    this.loaded = 0; // the counter at loadTick
    this.loadTick = 0;
    this.fired = null; // { ns, reason } once it restarted the chip
    this.unmodelled = []; // { ns, what }
    board.mcu.peripherals[WATCHDOG_BASE] = {
      readUint32: (offset) => this.read(offset & 0xfff),
      writeUint32: (offset, value) => this.write(offset & 0xfff, value >>> 0),
      writeUint32Atomic: (offset, value, type) => this.write(offset & 0xfff, aliasedValue(this.read(offset & 0xfff), value, type)),
    };
    board.addTimedDevice(this);
  }

  tickNs() {
    const cycles = this.tick & TICK_CYCLES;
    return this.tick & TICK_ENABLE && cycles ? (cycles * 1e9) / CLK_REF_HZ : Infinity;
  }

  // Ticks since the phase origin, at `ns`.
  ticksAt(ns) {
    const period = this.tickNs();
    return period === Infinity ? 0 : Math.floor((ns - this.tickOrigin) / period + 1e-9);
  }

  counter(ns = this.board.ns) {
    if (!this.enabled) return this.loaded;
    return Math.max(0, this.loaded - DECREMENT_PER_TICK * (this.ticksAt(ns) - this.loadTick));
  }

  // Counting stops or starts: the count so far is kept.
  settle(ns) {
    this.loaded = this.counter(ns);
    this.loadTick = this.ticksAt(ns);
  }

  read(offset) {
    const ns = this.board.ns;
    switch (offset) {
      case CTRL: return ((this.enabled ? CTRL_ENABLE : 0) | this.pause | (this.counter(ns) & TIME_MASK)) >>> 0;
      case REASON: return this.reason;
      case TICK: return this.tick | (this.tickNs() < Infinity ? TICK_RUNNING : 0);
      default:
        if (offset >= SCRATCH0 && offset < SCRATCH0 + 32) return this.scratch[(offset - SCRATCH0) >> 2];
        return 0;
    }
  }

  write(offset, value) {
    const ns = this.board.ns;
    switch (offset) {
      case CTRL: {
        this.settle(ns);
        this.enabled = !!(value & CTRL_ENABLE);
        this.pause = value & CTRL_PAUSE;
        if (value & CTRL_TRIGGER) this.fire(ns, REASON_FORCE);
        break;
      }
      case LOAD:
        this.loaded = value & TIME_MASK;
        this.loadTick = this.ticksAt(ns);
        break;
      case TICK:
        this.settle(ns);
        this.tick = value & (TICK_ENABLE | TICK_CYCLES);
        this.tickOrigin = ns;
        this.loadTick = 0;
        break;
      default:
        if (offset >= SCRATCH0 && offset < SCRATCH0 + 32) this.scratch[(offset - SCRATCH0) >> 2] = value;
    }
    this.board.reschedule();
  }

  nextEventNs() {
    if (!this.enabled || this.fired) return Infinity;
    const period = this.tickNs();
    if (period === Infinity) return Infinity;
    const ticksLeft = Math.ceil(this.loaded / DECREMENT_PER_TICK);
    return this.tickOrigin + (this.loadTick + ticksLeft) * period;
  }

  advanceTo(ns) {
    const due = this.nextEventNs();
    if (due <= ns) this.fire(due, REASON_TIMER);
  }

  fire(ns, reason) {
    if (this.fired) return;
    const wdsel = this.board.mcu.peripherals[PSM_BASE].readUint32(PSM_WDSEL);
    if (!(wdsel & PSM_WDSEL_PROC0)) {
      this.unmodelled.push({ ns, what: `the watchdog fired with PSM WDSEL 0x${wdsel.toString(16)}: processor 0 not restarted` });
      this.enabled = false;
      return;
    }
    this.reason = reason;
    this.enabled = false;
    this.fired = { ns, reason };
    this.board.halt('the watchdog restarted the chip');
  }

  // What a fresh board takes over after the restart.
  restartState() {
    return { scratch: [...this.scratch], reason: this.reason, pause: this.pause };
  }
}
