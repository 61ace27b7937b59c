// A passive buzzer from a pin to GND: it sounds the square wave the pin carries. Its pitch is
// measured from the pin's edges (front-ends/tone-meter.js), so it costs nothing while the pin
// is still.
import { formatPitch, ToneMeter } from '../front-ends/tone-meter.js';

export class Buzzer {
  constructor({ id = 'buzzer', pin }) {
    Object.assign(this, { id, pin });
  }

  attach(board) {
    this.board = board;
    this.meter = new ToneMeter(board, this.pin);
    this.shown = undefined;
  }

  state() {
    const hz = this.meter.pitchHz();
    return { hz: hz === null ? null : Math.round(hz * 100) / 100 };
  }

  line() {
    return `GPIO${this.pin} ${formatPitch(this.meter.pitchHz())}`;
  }

  // Each change of pitch, for the command line's plain mode.
  events() {
    const text = formatPitch(this.meter.pitchHz());
    if (text === this.shown) return [];
    this.shown = text;
    return [{ ns: this.board.ns, text: `${this.id} on GPIO${this.pin}: ${text}` }];
  }
}

export const partTypes = [{
  type: 'buzzer',
  summary: 'passive buzzer (or a speaker through ~100 ohm) from a pin to GND',
  pins: ['pin'],
  readsOnly: ['pin'],
  settings: {},
  shows: 'the pitch of the wave on its pin, or silent',
  create: ({ id, pins }) => new Buzzer({ id, pin: pins.pin }),
}];
