// An AM2302 (DHT22) temperature and humidity sensor on one pin, open drain with the module's
// pull-up. The host pulls the line low for at least 1 ms and lets it go; the sensor answers
// after Tgo with 80 us low, 80 us high, then 40 bits, most significant first, each 50 us low
// then 26 us high for a 0 or 70 us for a 1, then 50 us low and lets the line go. The bits are
// humidity × 10 (16 bits), temperature × 10 (15 bits and a sign bit) and a checksum, the low
// byte of the four bytes' sum. What it sends is always its previous measurement: it measures
// after each answer (and at power-up), so a changed reading shows in the second read after it.
// A start too short gets no answer; a read within 1 s of power-up or sooner than 2 s after the
// previous one is noted in `violations` and, as the sensor is still measuring, gets none either
// (or, as a board option, the previous measurement again).
import { OpenDrainOutput } from './open-drain.js';

export const DHT22_NS = {
  startMin: 1e6, // Tbe: the host's start signal
  powerUp: 1e9, // no command in the first second after power is applied
  samplingPeriod: 2e9, // the minimum interval between two reads
};

// The answer's phases in us: Tgo, Trel, Treh, TLOW, TH0, TH1, Ten (min, typ, max of the datasheet's table).
export const DHT22_TIMING_US = {
  typical: { go: 30, rel: 80, reh: 80, low: 50, h0: 26, h1: 70, en: 50 },
  shortest: { go: 20, rel: 75, reh: 75, low: 48, h0: 22, h1: 68, en: 45 },
  longest: { go: 40, rel: 85, reh: 85, low: 55, h0: 30, h1: 75, en: 55 },
};

// The 5 bytes sent for a reading.
export function dht22Bytes(temperature, humidity) {
  const h = Math.round(humidity * 10);
  const t = Math.round(Math.abs(temperature) * 10) | (temperature < 0 && Math.round(temperature * 10) !== 0 ? 0x8000 : 0);
  const bytes = [h >> 8, h & 0xff, t >> 8, t & 0xff];
  return [...bytes, bytes.reduce((a, b) => a + b, 0) & 0xff];
}

export class Dht22 {
  constructor({ id = 'dht22', pin, temperature = 20, humidity = 50, timing = 'typical', tooSoon = 'silent', pullUp = true }) {
    Object.assign(this, { id, pin, temperature, humidity, tooSoon, pullUp });
    this.timingUs = DHT22_TIMING_US[timing];
    this.measured = { temperature, humidity }; // the power-up measurement
    this.lastRead = null; // the start of the last answered read
    this.answering = null; // { startNs, endNs }
    this.fell = null;
    this.reads = []; // { ns, startUs, answered, temperature, humidity }
    this.violations = []; // { ns, what }
    this.noise = null; // a bit index (0..39) of the next answer to flip
  }

  attach(board) {
    this.board = board;
    if (this.pullUp) board.pads.pull(this.pin, 1);
    this.out = new OpenDrainOutput(board, this.pin);
    board.on('pin', (pin, level, ns) => {
      if (pin !== this.pin) return;
      if (this.answering && ns < this.answering.endNs && level !== 'z') {
        this.violations.push({ ns, what: 'the host drove the line while the sensor answered' });
      }
      if (level === '0') this.fell = ns;
      else if (this.fell !== null) this.released(ns);
    });
  }

  released(ns) {
    const lowNs = ns - this.fell;
    const fell = this.fell;
    this.fell = null;
    if (this.answering && fell < this.answering.endNs) return;
    const read = { ns: fell, startUs: lowNs / 1e3, answered: false };
    this.reads.push(read);
    if (lowNs < DHT22_NS.startMin) {
      this.violations.push({ ns, what: `start signal ${(lowNs / 1e3).toFixed(1)} us: 1 ms at least` });
      return;
    }
    const early = fell < DHT22_NS.powerUp ? 'a read within 1 s of power-up'
      : this.lastRead !== null && fell - this.lastRead < DHT22_NS.samplingPeriod ? `a read ${((fell - this.lastRead) / 1e6).toFixed(1)} ms after the previous: 2 s at least`
        : null;
    if (early) {
      this.violations.push({ ns, what: early });
      if (this.tooSoon === 'silent') return;
    } else {
      this.lastRead = fell;
    }
    Object.assign(read, { answered: true, ...this.measured });
    this.answer(ns, dht22Bytes(this.measured.temperature, this.measured.humidity), !early);
  }

  answer(ns, bytes, measureAfter) {
    const t = this.timingUs;
    const bits = bytes.flatMap((b) => [7, 6, 5, 4, 3, 2, 1, 0].map((i) => (b >> i) & 1));
    if (this.noise !== null) (bits[this.noise] ^= 1), (this.noise = null);
    let at = ns + t.go * 1e3;
    const startNs = at;
    this.out.at(at, true);
    at += t.rel * 1e3;
    this.out.at(at, false);
    at += t.reh * 1e3;
    for (const bit of bits) {
      this.out.at(at, true);
      at += t.low * 1e3;
      this.out.at(at, false);
      at += (bit ? t.h1 : t.h0) * 1e3;
    }
    this.out.at(at, true);
    at += t.en * 1e3;
    this.out.at(at, false);
    this.answering = { startNs, endNs: at };
    // The sensor measures once it has answered; the reading it takes is the next one sent.
    if (measureAfter) this.measured = { temperature: this.temperature, humidity: this.humidity };
  }

  set(field, value) {
    if (field !== 'temperature' && field !== 'humidity') throw new Error(`${this.id}: no setting '${field}' (temperature, humidity)`);
    this[field] = value;
  }

  // Noise on the line: bit `index` (0..39) of the next answer goes out flipped.
  injectNoise(index = 0) {
    this.noise = index;
  }

  state() {
    return { temperature: this.temperature, humidity: this.humidity, sending: { ...this.measured } };
  }

  line() {
    return `${this.temperature.toFixed(1)} °C, ${this.humidity.toFixed(1)} %RH`;
  }
}

export const partTypes = [{
  type: 'dht22',
  summary: 'AM2302/DHT22 temperature and humidity sensor, single wire',
  bus: undefined,
  pins: ['pin'],
  settings: {
    temperature: { default: 20, min: -40, max: 80 },
    humidity: { default: 50, min: 0, max: 100 },
    timing: { default: 'typical', oneOf: Object.keys(DHT22_TIMING_US) },
    tooSoon: { default: 'silent', oneOf: ['silent', 'previous'] },
  },
  create({ id, pins, settings }) {
    return new Dht22({ id, ...pins, ...settings });
  },
}];
