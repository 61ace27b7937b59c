// The knob: a potentiometer's wiper on GPIO 29, the converter's input 3. Its position is the
// converter's 12-bit reading, 0..4095. It also notes when each conversion of its input started.
const FULL_SCALE = 4095;
const KNOB_INPUT = 3;

export class Knob {
  constructor(raw = FULL_SCALE >> 1, input = KNOB_INPUT) {
    this.input = input;
    this.raw = raw;
    this.conversions = []; // simulated ns at which a conversion of this input started
  }

  attach(board) {
    this.board = board;
    const adc = board.mcu.adc;
    const read = adc.onADCRead;
    adc.onADCRead = (channel) => {
      if (channel === this.input) this.conversions.push(board.ns);
      read(channel);
    };
    this.set(this.raw);
  }

  set(raw) {
    this.raw = Math.max(0, Math.min(FULL_SCALE, Math.round(raw)));
    if (this.board) this.board.mcu.adc.channelValues[this.input] = this.raw;
  }

  // 0..1 of the knob's travel.
  setFraction(fraction) {
    this.set(fraction * FULL_SCALE);
  }
}

// The knob for the command line: line() shows its position, set() turns it.
export function knobProbe(board, { raw = FULL_SCALE >> 1 } = {}) {
  const knob = board.attach(new Knob(raw));
  return {
    name: 'knob',
    knob,
    set: (value) => knob.set(value),
    get raw() {
      return knob.raw;
    },
    line() {
      const width = 32;
      const filled = Math.round((knob.raw / FULL_SCALE) * width);
      return `[${'#'.repeat(filled)}${'.'.repeat(width - filled)}] ${knob.raw} of ${FULL_SCALE} (GPIO 29)`;
    },
  };
}

export const KNOB_FULL_SCALE = FULL_SCALE;
