// The GPIO functions rp2040js leaves unconnected (SPI F1, UART F2, I2C F3; IO_BANK0 GPIOx_CTRL
// FUNCSEL): its pins drive nothing while such a function is selected. A timed model of one of
// these blocks registers here for its function number and says what it drives on each pin; the
// pin's output-enable and output-value then come from the model, through the same CTRL overrides
// (OEOVER, OUTOVER) as every other function.
//
// The blocks' inputs come from here too (2.19.2 Function Select): a peripheral input sees the
// logical OR of the inputs of every GPIO that selects it (after INOVER), and 0 while none does.
// A FUNCSEL or INOVER write changes that input at its moment, as an edge on a pad does.
import { GPIOPin } from 'rp2040js';
import { BANK0_PINS } from './pads.js';

export const FUNCSEL_SPI = 1;
export const FUNCSEL_UART = 2;
export const FUNCSEL_I2C = 3;

const CTRL_FUNCSEL = 0x1f;
const CTRL_INOVER = 0x3 << 16;

const base = {
  oe: Object.getOwnPropertyDescriptor(GPIOPin.prototype, 'rawOutputEnable').get,
  out: Object.getOwnPropertyDescriptor(GPIOPin.prototype, 'rawOutputValue').get,
};

// GPIOx_CTRL.INOVER [17:16]: normal, inverted, low, high.
const inover = (level, over) => (over === 0 ? level : over === 1 ? level ^ 1 : over === 2 ? 0 : 1);

// One function's inputs: `keyOf(pin)` names the input GPIO `pin` carries under the function
// (null where it carries an output). level(key) is the OR of the pins that select it now;
// listeners hear (key, level, ns) on every change.
class PeripheralInput {
  constructor(board, funcsel, keyOf) {
    this.board = board;
    this.funcsel = funcsel;
    this.keys = []; // pin -> the key it carries, or null: worked out once, read on every edge
    this.pinsOf = new Map(); // key -> the pins that can carry it
    this.levels = new Map(); // key -> level now
    this.listeners = [];
    for (let pin = 0; pin < BANK0_PINS; pin++) {
      const key = keyOf(pin);
      this.keys.push(key);
      if (key === null) continue;
      if (!this.pinsOf.has(key)) this.pinsOf.set(key, []);
      this.pinsOf.get(key).push(pin);
      this.levels.set(key, 0);
    }
  }

  level(key) {
    return this.levels.get(key) ?? 0;
  }

  // The selected pins of `key`, as their pads' inputs read (IE applied) after INOVER.
  compute(key) {
    let level = 0;
    for (const pin of this.pinsOf.get(key)) {
      const gpio = this.board.mcu.gpio[pin];
      if (gpio.functionSelect === this.funcsel) level |= inover(this.board.pads.inputOf(pin), gpio.inputOverride);
    }
    return level;
  }

  update(pin, ns) {
    const key = this.keys[pin] ?? null;
    if (key === null) return;
    const level = this.compute(key);
    if (level === this.levels.get(key)) return;
    this.levels.set(key, level);
    for (const l of this.listeners) l(key, level, ns);
  }
}

export class PeripheralPins {
  constructor(board) {
    this.board = board;
    this.drivers = new Map(); // funcsel -> { outputEnable(pin), outputValue(pin) }
    this.inputs = []; // PeripheralInput
    const drivers = this.drivers;
    for (const gpio of board.mcu.gpio) {
      Object.defineProperty(gpio, 'rawOutputEnable', {
        get() {
          const d = drivers.get(this.functionSelect);
          return d ? !!d.outputEnable(this.index) : base.oe.call(this);
        },
      });
      Object.defineProperty(gpio, 'rawOutputValue', {
        get() {
          const d = drivers.get(this.functionSelect);
          return d ? !!d.outputValue(this.index) : base.out.call(this);
        },
      });
    }
    // A CTRL write that changes FUNCSEL or INOVER changes what the functions' inputs see.
    for (const gpio of board.mcu.gpio.slice(0, BANK0_PINS)) {
      let ctrl = gpio.ctrl;
      Object.defineProperty(gpio, 'ctrl', {
        get: () => ctrl,
        set: (value) => {
          const changed = (ctrl ^ value) & (CTRL_FUNCSEL | CTRL_INOVER);
          ctrl = value;
          if (changed) this.inputChanged(gpio.index, this.board.ns);
        },
      });
    }
  }

  // driver: { outputEnable(pin), outputValue(pin) } for the pins while FUNCSEL = funcsel.
  register(funcsel, driver) {
    this.drivers.set(funcsel, driver);
  }

  // The inputs of function `funcsel`, keyed by keyOf(pin) (see PeripheralInput); `onChange(key,
  // level, ns)` hears each change.
  input(funcsel, keyOf, onChange) {
    if (!this.inputs.length) this.board.pads.inputListeners.push((pin, level, ns) => this.inputChanged(pin, ns));
    const input = new PeripheralInput(this.board, funcsel, keyOf);
    input.listeners.push(onChange);
    this.inputs.push(input);
    return input;
  }

  inputChanged(pin, ns) {
    for (const input of this.inputs) input.update(pin, ns);
  }

  // The model changed what it drives on `pin`, at simulated time `ns` (its own event time, which
  // may lie before the core's clock): the pin's listeners hear the edge at that time.
  changed(pin, ns = this.board.ns) {
    const prev = this.board.edgeTimeNs;
    this.board.edgeTimeNs = ns;
    this.board.mcu.gpio[pin].checkForUpdates();
    this.board.edgeTimeNs = prev;
  }
}
