// The pads of GPIO 0..29 as the chip's inputs see them. rp2040js leaves every input at what a
// test last set, whatever the pin drives; here a pad reads what drives it: the chip's own output
// while the pin's function drives it, else a device on the board, else a resistor on the board,
// else its pull (a bus keeper with both pulls holds its level; with none the pad floats and reads
// 0). Every change of a pad's input level reaches SIO GPIO_IN, the interrupt logic and the PIO's
// WAIT and IN, at its time.
export const BANK0_PINS = 30;
const PADS_BANK0 = 0x4001c;
const PAD_RESET = 0x56; // PADS_BANK0 GPIOx reset: IE, DRIVE 4 mA, PDE, SCHMITT
const PAD_IE = 1 << 6;

export class Pads {
  constructor(board) {
    this.board = board;
    this.mcu = board.mcu;
    this.external = new Array(BANK0_PINS).fill(null); // what a device drives into each pad: 0, 1 or null
    this.boardPulls = new Array(BANK0_PINS).fill(null); // a resistor on the board to 3V3 (1) or GND (0), or null
    this.levels = new Array(BANK0_PINS).fill(0);
    this.inputs = new Array(BANK0_PINS).fill(0); // what the chip's input reads: the level, if IE
    this.conflicts = []; // { ns, pin }: the chip and a device drove one pad both ways
    this.levelListeners = []; // (pin, level, ns) on every change of a pad's level: what a device on it sees
    this.inputListeners = []; // (pin, level, ns) on every change of what the chip's input reads (IE applied)
    for (const gpio of this.mcu.gpio.slice(0, BANK0_PINS)) gpio.padValue = PAD_RESET;

    const pads = this.mcu.peripherals[PADS_BANK0];
    const write = pads.writeUint32.bind(pads);
    pads.writeUint32 = (offset, value) => {
      write(offset, value);
      const pin = (offset - 4) >> 2;
      if (offset >= 4 && pin < BANK0_PINS) this.update(pin);
    };
    board.on('pin', (pin, level, ns) => this.update(pin, ns));
  }

  // A device drives `pin`'s pad to `level` (0 or 1), or lets it go (null), at `ns` (now if not given).
  drive(pin, level, ns = this.board.ns) {
    this.external[pin] = level === null ? null : level ? 1 : 0;
    this.update(pin, ns);
  }

  // A resistor on the board (an I2C bus's pull-up) pulls `pin` to `level` (0, 1, or null: none):
  // weaker than any driver, stronger than the pad's own pulls.
  pull(pin, level) {
    this.boardPulls[pin] = level === null ? null : level ? 1 : 0;
    this.update(pin);
  }

  // The level the chip drives the pad to, or null while the pin's function drives nothing.
  chipLevel(pin) {
    const gpio = this.mcu.gpio[pin];
    return gpio.outputEnable ? (gpio.outputValue ? 1 : 0) : null;
  }

  // The pad's level now, and whether its input buffer passes it on (IE).
  levelOf(pin) {
    const gpio = this.mcu.gpio[pin];
    const chip = this.chipLevel(pin);
    if (chip !== null) return chip;
    if (this.external[pin] !== null) return this.external[pin];
    if (this.boardPulls[pin] !== null) return this.boardPulls[pin];
    if (gpio.pullupEnabled && gpio.pulldownEnabled) return this.levels[pin];
    if (gpio.pullupEnabled) return 1;
    return 0;
  }
  inputOf(pin) {
    return this.inputs[pin];
  }

  update(pin, ns = this.board.ns) {
    const chip = this.chipLevel(pin);
    const ext = this.external[pin];
    if (chip !== null && ext !== null && chip !== ext) this.conflicts.push({ ns, pin });
    const level = this.levelOf(pin);
    const changed = level !== this.levels[pin];
    this.levels[pin] = level;
    this.mcu.gpio[pin].rawInputValue = !!level;
    const input = level && this.mcu.gpio[pin].padValue & PAD_IE ? 1 : 0;
    const inputChanged = input !== this.inputs[pin];
    this.inputs[pin] = input;
    if (changed) for (const l of this.levelListeners) l(pin, level, ns);
    if (inputChanged) for (const l of this.inputListeners) l(pin, input, ns);
  }
}
