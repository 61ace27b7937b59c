// A hobby servo's signal input: each high pulse's width sets the arm's angle, on the range
// Arduino's Servo library maps (544 us at 0°, 2400 us at 180°, linear between; a wider or narrower
// pulse holds the arm at its end). The part notes pulses outside its rating and a pulse period
// outside what its controller takes (10..30 ms unless set), and when the pulses stop (no rise
// within the longest period), when an analog servo lets its arm go.

export const SERVO_MIN_US = 544;
export const SERVO_MAX_US = 2400;

export function angleOf(pulseUs) {
  const angle = ((pulseUs - SERVO_MIN_US) * 180) / (SERVO_MAX_US - SERVO_MIN_US);
  return Math.min(180, Math.max(0, angle));
}

export class Servo {
  constructor({ id = 'servo', pin, min_us = 500, max_us = 2500, min_period_ms = 10, max_period_ms = 30 }) {
    Object.assign(this, { id, pin, minUs: min_us, maxUs: max_us, minPeriodMs: min_period_ms, maxPeriodMs: max_period_ms });
    this.pulseUs = null;
    this.periodMs = null;
    this.stopped = true;
    this.pulses = []; // { ns, widthNs }: every pulse, its rise and width
    this.stops = []; // { ns }: each time the pulses stopped
    this.violations = []; // { ns, what }
    this.rose = null;
    this.lastRise = null;
    this.outOfRating = { width: false, period: false }; // a run of bad pulses is noted once
  }

  attach(board) {
    this.board = board;
    board.addTimedDevice(this);
    board.pads.levelListeners.push((pin, level, ns) => {
      if (pin !== this.pin) return;
      if (level) this.rise(ns);
      else if (this.rose !== null) this.fall(ns);
    });
  }

  rise(ns) {
    if (this.lastRise !== null && !this.stopped) {
      this.periodMs = (ns - this.lastRise) / 1e6;
      const ok = this.periodMs >= this.minPeriodMs && this.periodMs <= this.maxPeriodMs;
      this.note('period', ok, ns, `period ${this.periodMs.toFixed(3)} ms outside ${this.minPeriodMs}..${this.maxPeriodMs} ms`);
    }
    this.rose = ns;
    this.lastRise = ns;
    this.stopped = false;
    this.board.reschedule();
  }

  fall(ns) {
    const widthNs = ns - this.rose;
    this.rose = null;
    this.pulses.push({ ns: ns - widthNs, widthNs });
    this.pulseUs = widthNs / 1e3;
    const ok = this.pulseUs >= this.minUs && this.pulseUs <= this.maxUs;
    this.note('width', ok, ns, `pulse ${this.pulseUs.toFixed(1)} us outside the rated ${this.minUs}..${this.maxUs} us`);
  }

  note(kind, ok, ns, what) {
    if (!ok && !this.outOfRating[kind]) this.violations.push({ ns, what });
    this.outOfRating[kind] = !ok;
  }

  // The pulses have stopped once no rise has come within the longest period after the last.
  nextEventNs() {
    return this.stopped || this.lastRise === null ? Infinity : this.lastRise + this.maxPeriodMs * 1e6;
  }

  advanceTo(ns) {
    const due = this.nextEventNs();
    if (ns < due) return;
    this.stopped = true;
    this.periodMs = null;
    this.outOfRating.period = false;
    this.stops.push({ ns: due });
  }

  state() {
    const angle = this.pulseUs === null ? null : Math.round(angleOf(this.pulseUs) * 10) / 10;
    return { pulseUs: this.pulseUs === null ? null : Math.round(this.pulseUs * 10) / 10, angle, periodMs: this.periodMs, stopped: this.stopped };
  }

  line() {
    const s = this.state();
    if (s.pulseUs === null) return `no pulses yet`;
    return `${Math.round(s.angle)}° (${Math.round(s.pulseUs)} us)${s.stopped ? ', pulses stopped' : ''}`;
  }
}

const positive = (value) => (typeof value === 'number' && value > 0 ? null : 'must be a positive number');

export const partTypes = [{
  type: 'servo',
  summary: 'hobby servo: the angle from each pulse width (544..2400 us for 0..180°)',
  bus: undefined,
  pins: ['pin'],
  settings: {
    min_us: { default: 500, min: 0, max: 5000 },
    max_us: { default: 2500, min: 0, max: 5000 },
    min_period_ms: { default: 10, check: positive },
    max_period_ms: { default: 30, check: positive },
  },
  create({ id, pins, settings }) {
    return new Servo({ id, ...pins, ...settings });
  },
}];
