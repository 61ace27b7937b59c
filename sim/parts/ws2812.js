// WS2812 frames decoded from a data line's recorded edges, as a pixel wired to the pin would
// take them: bits told apart by their high time, every time checked against the protocol's
// windows, frames split where the line rests low for a latch gap.
import { LEVEL } from '../trace.js';

// Windows in ns (each nominal figure +-150 ns). 800 kHz: the WS2812B datasheet; 400 kHz: the
// WS2811's low-speed mode. A pixel latches what it took once the line rests >= resetNs.
export const WS2812 = { t0h: [250, 550], t1h: [650, 950], t0l: [700, 1000], t1l: [300, 600], resetNs: 50_000 };
export const WS2811_SLOW = { t0h: [350, 650], t1h: [1050, 1350], t0l: [1850, 2150], t1l: [1150, 1450], resetNs: 50_000 };

// The bit times our driver's PIO program gives at 800 kHz (ten cycles of 125 ns a bit).
export const DRIVER_BIT_NS = { t1h: 875, t1l: 375, t0h: 250, t0l: 1000 };

const within = (ns, [lo, hi]) => ns >= lo && ns <= hi;

// A frame: { startNs (first rising edge), endNs (last falling edge), bits: [{ ns, highNs,
// lowNs (null for the last: it runs into the resting line), value }], bytes (whole bytes only),
// errors: [text], cut (the line was let go mid-bit), whole (whole bytes, at least one pixel's,
// no error, not cut), latched (whole, and the line then rested at least resetNs: the pixel
// shows it) }.
export class Ws2812Decoder {
  // pixelBytes: what the first pixel takes (3, or 4 with white). onFrame(frame): called as each
  // frame ends.
  constructor({ timing = WS2812, pixelBytes = 3, onFrame = null } = {}) {
    this.timing = timing;
    this.pixelBits = 8 * pixelBytes;
    this.onFrame = onFrame;
    this.frames = [];
    this.level = LEVEL.input;
    this.riseNs = null; // start of the high phase now running
    this.frame = null; // the frame now running
    this.letGo = false; // the line was undriven since the frame's last bit
  }

  // Feeds one edge; edges come in time order.
  edge(ns, level) {
    if (level === this.level) return;
    const was = this.level;
    this.level = level;
    if (level === LEVEL.high) {
      const f = this.frame;
      const rested = f && ns - f.endNs >= this.timing.resetNs;
      if (f && (rested || this.letGo)) this.end(f, rested);
      if (this.frame) this.bitLow(this.frame, ns);
      else this.frame = { startNs: ns, endNs: ns, bits: [], bytes: [], errors: [], badBits: [], cut: false };
      this.letGo = false;
      this.riseNs = ns;
    } else if (was === LEVEL.high) {
      if (level === LEVEL.low) this.bitHigh(this.frame, ns);
      else {
        const f = this.frame;
        f.cut = true;
        this.badBit(f, f.bits.length, `line let go ${ns - this.riseNs} ns into its high phase`);
        this.end(f, false);
      }
    } else if (level === LEVEL.input && this.frame) {
      this.letGo = true;
    }
  }

  bitHigh(f, ns) {
    const highNs = ns - this.riseNs;
    const { t0h, t1h } = this.timing;
    const value = highNs >= (t0h[1] + t1h[0]) / 2 ? 1 : 0;
    if (!within(highNs, value ? t1h : t0h)) this.badBit(f, f.bits.length, `high ${highNs} ns is neither a 0 nor a 1`);
    f.bits.push({ ns: this.riseNs, highNs, lowNs: null, value });
    f.endNs = ns;
  }

  bitLow(f, ns) {
    const bit = f.bits.at(-1);
    bit.lowNs = ns - f.endNs;
    const window = bit.value ? this.timing.t1l : this.timing.t0l;
    if (!within(bit.lowNs, window)) this.badBit(f, f.bits.length - 1, `low ${bit.lowNs} ns is out of a ${bit.value}'s window`);
  }

  // A bit out of the protocol's windows: the frame's error, and which bit, so that a chain can
  // tell which pixel took it.
  badBit(f, index, what) {
    f.errors.push(`bit ${index}: ${what}`);
    f.badBits.push(index);
  }

  end(f, rested) {
    const n = f.bits.length - (f.bits.length % 8);
    for (let i = 0; i < n; i += 8) f.bytes.push(f.bits.slice(i, i + 8).reduce((v, b) => (v << 1) | b.value, 0));
    if (f.bits.length % 8 && !f.cut) f.errors.push(`${f.bits.length} bits: not whole bytes`);
    f.whole = !f.cut && f.bits.length >= this.pixelBits && f.errors.length === 0;
    f.latched = f.whole && rested;
    f.rested = rested;
    this.frames.push(f);
    this.frame = null;
    this.onFrame?.(f);
  }

  // Ends the running frame if, by `nowNs`, the line has rested (low or undriven) a latch gap.
  settle(nowNs) {
    const f = this.frame;
    if (f && this.level !== LEVEL.high && nowNs - f.endNs >= this.timing.resetNs) this.end(f, true);
  }
}

// Every frame in a pin's edges ([{ ns, level }]), settled up to `untilNs`. A frame still open
// then comes last, with latched false (its latch gap has not passed yet).
export function decodeFrames(edges, { untilNs = Infinity, ...options } = {}) {
  const d = new Ws2812Decoder(options);
  for (const e of edges) {
    if (e.ns > untilNs) break;
    d.settle(e.ns);
    d.edge(e.ns, e.level);
  }
  d.settle(untilNs);
  const frames = d.frames.slice();
  if (d.frame) frames.push({ ...d.frame, whole: false, latched: false, open: true });
  return frames;
}

// The frames on one of the board's pins so far.
export function ws2812Frames(board, pin, options = {}) {
  return decodeFrames(board.trace.edges[pin], { untilNs: board.ns, ...options });
}

// A pixel's colour word (0xRRGGBB) from the bytes it took, in its byte order.
export function colourOf(bytes, order = 'GRB') {
  const at = (c) => bytes[order.indexOf(c)] ?? 0;
  return ((at('R') << 16) | (at('G') << 8) | at('B')) >>> 0;
}

export const hex = (colour) => '#' + colour.toString(16).toUpperCase().padStart(6, '0');

// For the command line: the colour each pixel shows, a pixel being wired to each of `pins`.
// One pin: its colour; several (pin_sweep): which are lit. events() lists the frames latched
// since the last call.
export function pixelProbe(board, pins, { order = 'GRB', timing = WS2812 } = {}) {
  pins = [].concat(pins);
  const shown = new Map(); // pin -> colour word last latched
  const pending = [];
  const decoders = new Map(
    pins.map((pin) => [
      pin,
      new Ws2812Decoder({
        timing,
        onFrame: (f) => {
          if (!f.latched) {
            pending.push({ ns: f.startNs, text: `pixel on GPIO${pin}: ${f.bits.length}-bit frame not taken (${f.errors[0] ?? 'no latch gap'})` });
            return;
          }
          const colour = colourOf(f.bytes, order);
          shown.set(pin, colour);
          pending.push({ ns: f.startNs, text: `pixel on GPIO${pin}: ${hex(colour)} (frame ${f.bytes.map((b) => b.toString(16).padStart(2, '0')).join(' ')})` });
        },
      }),
    ]),
  );
  board.on('pin', (pin, level, ns) => {
    const d = decoders.get(pin);
    if (!d) return;
    d.settle(ns);
    d.edge(ns, level);
  });
  const settle = () => decoders.forEach((d) => d.settle(board.ns));
  return {
    name: 'pixel',
    events() {
      settle();
      return pending.splice(0);
    },
    line() {
      settle();
      if (pins.length === 1) {
        const c = shown.get(pins[0]);
        return `GPIO${pins[0]} ${c === undefined ? 'no frame yet' : c ? hex(c) : 'dark (#000000)'}`;
      }
      const lit = pins.filter((p) => shown.get(p));
      if (lit.length) return lit.map((p) => `GPIO${p} lit ${hex(shown.get(p))}`).join('  ');
      return shown.size ? 'all dark' : 'no frame yet';
    },
  };
}

// A strip (or ring) of `count` WS2812 pixels with their data in on `pin`. As the parts do, the
// first pixel takes the first 24 bits after a latch gap and passes every later bit on to the
// next, so pixel n takes bits 24n..24n+23 of a frame. When the line rests a latch gap, each
// pixel that took all 24 of its bits, each within the protocol's windows, shows them; one that
// took fewer (a frame too short for the strip) keeps what it showed.
export class Ws2812Strip {
  constructor({ id = 'pixel', pin, count = 1, order = 'GRB', timing = WS2812 }) {
    Object.assign(this, { id, pin, count, order });
    this.colours = new Array(count).fill(null); // colour words, null before a pixel took any
    this.frames = 0; // frames latched
    this.pending = []; // { ns, text } for the command line's plain mode
    this.decoder = new Ws2812Decoder({ timing, onFrame: (f) => this.take(f) });
  }

  attach(board) {
    this.board = board;
    board.on('pin', (pin, level, ns) => {
      if (pin !== this.pin) return;
      this.decoder.settle(ns);
      this.decoder.edge(ns, level);
    });
  }

  take(f) {
    const bytes = f.bits.map((b) => b.value);
    if (!f.rested) {
      this.pending.push({ ns: f.startNs, text: `${this.id} on GPIO${this.pin}: ${f.bits.length}-bit frame not taken (${f.errors[0] ?? 'no latch gap'})` });
      return;
    }
    let taken = 0;
    for (let n = 0; n < this.count; n++) {
      const first = 24 * n;
      if (f.bits.length < first + 24 || f.badBits.some((b) => b >= first && b < first + 24)) continue;
      const pixel = [0, 1, 2].map((i) => bytes.slice(first + 8 * i, first + 8 * i + 8).reduce((v, b) => (v << 1) | b, 0));
      this.colours[n] = colourOf(pixel, this.order);
      taken++;
    }
    if (!taken) {
      this.pending.push({ ns: f.startNs, text: `${this.id} on GPIO${this.pin}: ${f.bits.length}-bit frame not taken (${f.errors[0] ?? 'shorter than a pixel'})` });
      return;
    }
    this.frames++;
    const frame = f.bytes.slice(0, 3 * this.count).map((b) => b.toString(16).padStart(2, '0')).join(' ');
    this.pending.push({ ns: f.startNs, text: `${this.id} on GPIO${this.pin}: ${this.shown()} (frame ${frame})` });
  }

  shown() {
    return this.colours.map((c) => (c === null ? 'none' : hex(c))).join(' ');
  }

  settle() {
    this.decoder.settle(this.board.ns);
  }

  events() {
    this.settle();
    return this.pending.splice(0);
  }

  state() {
    this.settle();
    return { colours: this.colours.map((c) => (c === null ? null : hex(c))), frames: this.frames };
  }

  line() {
    this.settle();
    if (!this.frames) return `GPIO${this.pin} no frame yet`;
    if (this.count === 1) return `GPIO${this.pin} ${this.colours[0] ? hex(this.colours[0]) : 'dark (#000000)'}`;
    return `GPIO${this.pin} ${this.shown()}`;
  }
}

export const partTypes = [{
  type: 'ws2812',
  summary: 'WS2812 pixel, or a strip or ring of them (count), data in on a pin',
  pins: ['pin'],
  readsOnly: ['pin'],
  settings: {
    count: { default: 1, min: 1, max: 1024, integer: true },
    order: { default: 'GRB', oneOf: ['GRB', 'RGB', 'BRG', 'RBG', 'GBR', 'BGR'] },
  },
  shows: 'each pixel\'s colour as #RRGGBB',
  colours: true,
  create: ({ id, pins, settings }) => new Ws2812Strip({ id, pin: pins.pin, count: settings.count, order: settings.order }),
}];

// The largest difference in ns between the frames' bit times and the figures a driver aims
// for (`nominal`: { t1h, t1l, t0h, t0l }), over every high and every low but a frame's last.
export function timingErrorNs(frames, nominal) {
  let worst = 0;
  for (const f of frames) {
    for (const b of f.bits) {
      worst = Math.max(worst, Math.abs(b.highNs - (b.value ? nominal.t1h : nominal.t0h)));
      if (b.lowNs !== null) worst = Math.max(worst, Math.abs(b.lowNs - (b.value ? nominal.t1l : nominal.t0l)));
    }
  }
  return worst;
}
