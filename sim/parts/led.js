// An LED with its resistor from a pad: `anode` to the pin (lit while the pin is high) or
// `cathode` to the pin (lit while low, as the board's own LED is). It follows the pad's level
// edge by edge; driven by PWM faster than the eye, it shows the fraction of the period it is
// lit, from the last whole period's edges.
const STEADY_PERIODS = 3; // no edge for this many periods: the wave has stopped
const FLICKER_NS = 20e6; // a period longer than this the eye follows: on and off, not a duty

export class Led {
  constructor({ id = 'led', pin, polarity = 'anode' }) {
    Object.assign(this, { id, pin, polarity });
    this.edges = []; // the last three edges of the pad, { ns, level }
  }

  attach(board) {
    this.board = board;
    board.pads.levelListeners.push((pin, level, ns) => {
      if (pin !== this.pin) return;
      this.edges.push({ ns, level });
      if (this.edges.length > 3) this.edges.shift();
    });
  }

  // Lit while the chip drives the pin to the level that passes current; an undriven pin lights
  // neither way.
  get lit() {
    const level = this.board.pads.chipLevel(this.pin) ?? this.board.pads.external[this.pin];
    if (level === null) return false;
    return this.polarity === 'anode' ? level === 1 : level === 0;
  }

  // The fraction of each period the LED is lit while a wave faster than the eye drives it, from
  // the last whole period's three edges; null when the pin is steady or blinks slowly.
  duty() {
    if (this.edges.length < 3) return null;
    const [a, b, c] = this.edges;
    const period = c.ns - a.ns;
    if (period > FLICKER_NS || this.board.ns - c.ns > STEADY_PERIODS * period) return null;
    const highFraction = (a.level ? b.ns - a.ns : c.ns - b.ns) / period;
    return this.polarity === 'anode' ? highFraction : 1 - highFraction;
  }

  state() {
    const duty = this.duty();
    return { on: duty === null ? this.lit : duty > 0, duty: duty === null ? (this.lit ? 1 : 0) : Math.round(duty * 1000) / 1000 };
  }

  line() {
    const duty = this.duty();
    const place = `GPIO ${this.pin}, ${this.polarity} to the pin`;
    if (duty !== null) return `lit ${(duty * 100).toFixed(1)}% of each ${((this.edges[2].ns - this.edges[0].ns) / 1e3).toFixed(1)} us (${place})`;
    return `${this.lit ? 'on' : 'off'} (${place})`;
  }
}

export const partTypes = [{
  type: 'led',
  summary: 'LED and resistor on a pin: anode to the pin (on when high) or cathode (on when low)',
  pins: ['pin'],
  readsOnly: ['pin'],
  settings: { polarity: { default: 'anode', oneOf: ['anode', 'cathode'] } },
  shows: 'on or off; the duty while PWM drives it',
  create: ({ id, pins, settings }) => new Led({ id, pin: pins.pin, polarity: settings.polarity }),
}];
