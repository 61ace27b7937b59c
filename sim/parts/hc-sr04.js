// An HC-SR04 ultrasonic ranger: a trigger pulse of at least 10 us on TRIG starts a measurement;
// after its burst of eight 40 kHz cycles (200 us) it raises ECHO for the sound's round trip,
// 58 us a centimetre, or for 38 ms when nothing answers within range. A trigger that comes while
// it measures is ignored.
import { SignalSource } from './signal-source.js';

const MIN_TRIGGER_NS = 10e3;
const BURST_NS = 200e3;
const US_PER_CM = 58;
const NO_ECHO_NS = 38e6;

export class Hcsr04 {
  // distanceCm: the obstacle's distance, or null for none in range (2..400 cm).
  constructor({ id = 'ranger', trig, echo, distanceCm = 100 }) {
    this.id = id;
    this.trig = trig;
    this.echo = echo;
    this.distanceCm = distanceCm;
    this.measurements = []; // { triggerNs, echoNs, widthNs }
    this.triggerRose = null;
    this.busyUntil = -Infinity;
  }

  attach(board) {
    this.echoOut = board.attach(new SignalSource(this.echo, 0));
    board.pads.levelListeners.push((pin, level, ns) => {
      if (pin !== this.trig) return;
      if (level) {
        this.triggerRose = ns;
      } else if (this.triggerRose !== null) {
        const width = ns - this.triggerRose;
        this.triggerRose = null;
        if (width >= MIN_TRIGGER_NS && ns >= this.busyUntil) this.measure(ns);
      }
    });
  }

  measure(ns) {
    const inRange = this.distanceCm !== null && this.distanceCm >= 2 && this.distanceCm <= 400;
    const widthNs = inRange ? this.distanceCm * US_PER_CM * 1e3 : NO_ECHO_NS;
    const echoNs = ns + BURST_NS;
    this.measurements.push({ triggerNs: ns, echoNs, widthNs });
    this.echoOut.at(echoNs, 1).at(echoNs + widthNs, 0);
    this.busyUntil = echoNs + widthNs;
  }

  // The obstacle's distance in cm, or null for none in range.
  set(distanceCm) {
    this.distanceCm = distanceCm;
  }

  state() {
    const last = this.measurements.at(-1);
    return { distance_cm: this.distanceCm, measurements: this.measurements.length, echo_us: last ? last.widthNs / 1e3 : null };
  }

  line() {
    const what = this.distanceCm === null ? 'nothing in range' : `an obstacle at ${this.distanceCm} cm`;
    return `${what}, ${this.measurements.length} measurements (TRIG GPIO ${this.trig}, ECHO GPIO ${this.echo})`;
  }
}

export const partTypes = [{
  type: 'hc-sr04',
  summary: 'ultrasonic ranger: TRIG in, ECHO out (through a divider to 3.3 V)',
  pins: ['trig', 'echo'],
  readsOnly: ['trig'],
  settings: { distance_cm: { default: 100, min: 2, max: 400 } },
  inputs: ['set'],
  works: 'step `set` (the distance in cm, or null for none in range)',
  shows: 'the obstacle\'s distance and the measurements made',
  create: ({ id, pins, settings }) => new Hcsr04({ id, ...pins, distanceCm: settings.distance_cm }),
}];
