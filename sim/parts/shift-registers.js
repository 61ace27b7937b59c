// Shift registers on the board's pads: a 74HC595 (serial in, eight latched outputs) and a
// 74HC165 (eight inputs loaded in parallel, shifted out serially). Both hold the firmware to the
// same timing, the slowest 74HC figures (at a 2 V supply) rounded up: data set up before a clock
// edge, every clock and load pulse, and the '165's output delay after a clock edge, each
// 100 ns. A violation is noted in `violations` and the part does what it would then: a bit
// clocked too early is whatever the line had, an output read too early shows the old bit.
import { SignalSource } from './signal-source.js';

export const SHIFT_TIMING_NS = 100;
const bits = (v) => v.toString(2).padStart(8, '0');

class Watched {
  constructor(board, pins) {
    this.board = board;
    this.last = Object.fromEntries(pins.map((p) => [p, { level: board.pads.levels[p], ns: -Infinity }]));
    this.violations = []; // { ns, what }
  }
  since(pin, ns) {
    return ns - this.last[pin].ns;
  }
  check(ok, ns, what) {
    if (!ok) this.violations.push({ ns, what });
  }
}

// SER, SRCLK and RCLK from the firmware; QA..QH as `outputs` (QA bit 0), and every change of them.
export class Hc595 {
  constructor({ id = '595', ser, srclk, rclk }) {
    Object.assign(this, { id, ser, srclk, rclk });
    this.shift = 0;
    this.outputs = 0;
    this.latches = []; // { ns, value }: every rising RCLK
  }

  attach(board) {
    this.w = new Watched(board, [this.ser, this.srclk, this.rclk]);
    this.lastShiftNs = -Infinity;
    board.pads.levelListeners.push((pin, level, ns) => {
      if (!(pin in this.w.last)) return;
      const w = this.w;
      if (pin === this.srclk && level) {
        w.check(w.since(this.srclk, ns) >= SHIFT_TIMING_NS, ns, 'SRCLK low too short');
        w.check(w.since(this.ser, ns) >= SHIFT_TIMING_NS, ns, 'SER set up too late before SRCLK');
        this.shift = ((this.shift << 1) | board.pads.levels[this.ser]) & 0xff;
        this.lastShiftNs = ns;
      } else if (pin === this.srclk) {
        w.check(w.since(this.srclk, ns) >= SHIFT_TIMING_NS, ns, 'SRCLK high too short');
      } else if (pin === this.rclk && level) {
        w.check(ns - this.lastShiftNs >= SHIFT_TIMING_NS, ns, 'RCLK too soon after SRCLK');
        this.outputs = this.shift;
        this.latches.push({ ns, value: this.outputs });
      }
      w.last[pin] = { level, ns };
    });
  }

  get violations() {
    return this.w.violations;
  }

  state() {
    return { outputs: this.outputs, latches: this.latches.length };
  }

  // QH..QA, as LEDs on them would be read left to right.
  line() {
    return `outputs QH..QA ${bits(this.outputs)}, ${this.latches.length} latches`;
  }
}

// SH/LD and CLK from the firmware, QH to it; `inputs` are A..H (A bit 0, H bit 7), SER is low.
export class Hc165 {
  constructor({ id = '165', load, clk, qh, inputs = 0 }) {
    Object.assign(this, { id, load, clk, qh, inputs });
    this.register = 0;
  }

  attach(board) {
    this.w = new Watched(board, [this.load, this.clk]);
    this.qhOut = board.attach(new SignalSource(this.qh, 0));
    board.pads.levelListeners.push((pin, level, ns) => {
      if (!(pin in this.w.last)) return;
      const w = this.w;
      if (pin === this.load) {
        if (level) {
          w.check(w.since(this.load, ns) >= SHIFT_TIMING_NS, ns, 'SH/LD low too short');
        } else {
          this.register = this.inputs & 0xff;
          this.output(ns);
        }
      } else if (pin === this.clk) {
        w.check(w.since(this.clk, ns) >= SHIFT_TIMING_NS, ns, level ? 'CLK low too short' : 'CLK high too short');
        if (level && board.pads.levels[this.load]) {
          w.check(w.since(this.load, ns) >= SHIFT_TIMING_NS, ns, 'CLK too soon after SH/LD');
          this.register = (this.register << 1) & 0xff;
          this.output(ns);
        }
      }
      w.last[pin] = { level, ns };
    });
  }

  // The eight switches on A..H (A bit 0), as a scenario sets them.
  set(inputs) {
    this.inputs = inputs & 0xff;
  }

  state() {
    return { inputs: this.inputs };
  }

  line() {
    return `inputs H..A ${bits(this.inputs)}`;
  }

  // QH shows the register's last stage after the output delay.
  output(ns) {
    this.qhOut.at(ns + SHIFT_TIMING_NS, (this.register >> 7) & 1);
  }

  get violations() {
    return this.w.violations;
  }
}

export const partTypes = [
  {
    type: '74hc595',
    summary: 'shift register with eight latched outputs: SER, SRCLK, RCLK from the board',
    pins: ['ser', 'srclk', 'rclk'],
    readsOnly: ['ser', 'srclk', 'rclk'],
    settings: {},
    shows: 'the latched outputs QH..QA',
    create: ({ id, pins }) => new Hc595({ id, ...pins }),
  },
  {
    type: '74hc165',
    summary: 'shift register with eight parallel inputs: SH/LD and CLK from the board, QH to it',
    pins: ['load', 'clk', 'qh'],
    readsOnly: ['load', 'clk'],
    settings: { inputs: { default: 0, min: 0, max: 255, integer: true } },
    inputs: ['set'],
    works: 'step `set` (the switches, A bit 0)',
    shows: 'the eight inputs H..A',
    create: ({ id, pins, settings }) => new Hc165({ id, ...pins, inputs: settings.inputs }),
  },
];
