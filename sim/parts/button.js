// A push button from a pad to GND (or to 3V3): pressed, it ties the pad to that rail; released,
// it lets the pad go, and the pad's pull decides what the pin reads (chip/pads.js): a button to
// GND needs INPUT_PULLUP, one to 3V3 INPUT_PULLDOWN, or the pad floats. A real contact bounces:
// with bounce_ms it opens and closes a few times over that long at each press and release
// before it settles.
import { SignalSource } from './signal-source.js';

const BOUNCES = 3; // contact changes before it settles, spread over bounce_ms

export class Button {
  constructor({ id = 'button', pin, to = 'gnd', bounceMs = 0 }) {
    Object.assign(this, { id, pin, to, bounceMs });
    this.pressed = false;
    this.presses = 0;
  }

  attach(board) {
    this.board = board;
    this.source = board.attach(new SignalSource(this.pin, null));
  }

  // The contact closed (true) or open at `ns`, bouncing first when it bounces.
  contact(closed, ns) {
    const level = closed ? (this.to === '3v3' ? 1 : 0) : null;
    const other = closed ? null : this.to === '3v3' ? 1 : 0;
    if (this.bounceMs > 0) {
      const step = (this.bounceMs * 1e6) / (2 * BOUNCES);
      for (let i = 0; i < 2 * BOUNCES; i++) this.source.at(ns + i * step, i % 2 ? other : level);
      this.source.at(ns + 2 * BOUNCES * step, level);
    } else {
      this.source.at(ns, level);
    }
  }

  press(ns = this.board.ns) {
    if (this.pressed) return;
    this.pressed = true;
    this.presses++;
    this.contact(true, ns);
  }

  release(ns = this.board.ns) {
    if (!this.pressed) return;
    this.pressed = false;
    this.contact(false, ns);
  }

  toggle(ns) {
    if (this.pressed) this.release(ns);
    else this.press(ns);
  }

  state() {
    return { pressed: this.pressed, presses: this.presses, level: this.board.pads.levels[this.pin] };
  }

  // The pad's reading shows too: a released button to GND on a pad with no pull-up floats.
  line() {
    const gpio = this.board.mcu.gpio[this.pin];
    const pull = this.to === '3v3' ? gpio.pulldownEnabled : gpio.pullupEnabled;
    const idle = this.pressed || pull ? '' : `, no pull-${this.to === '3v3' ? 'down' : 'up'}: the pin floats`;
    return `${this.pressed ? 'pressed' : 'released'} (GPIO ${this.pin} to ${this.to === '3v3' ? '3V3' : 'GND'}, reads ${this.board.pads.levels[this.pin]}${idle})`;
  }
}

export const partTypes = [{
  type: 'button',
  summary: 'push button from a pin to GND (or to 3V3); the sketch gives the pull',
  pins: ['pin'],
  settings: {
    to: { default: 'gnd', oneOf: ['gnd', '3v3'] },
    bounce_ms: { default: 0, min: 0, max: 50 },
  },
  inputs: ['press', 'release'],
  works: 'steps `press`, `release`; keys 1..9 in the live view, in the file\'s order',
  shows: 'pressed or released, and what the pin reads',
  create: ({ id, pins, settings }) => new Button({ id, pin: pins.pin, to: settings.to, bounceMs: settings.bounce_ms }),
}];
