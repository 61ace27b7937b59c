// The virtual board in the page's Web Worker: the same board, devices and meters as the command
// line, fed with the image bytes the person picked and the parts of a wiring file (parts.json),
// if one came with it. It runs in step with wall time and posts what the page draws: the LEDs'
// and pixels' state, the buzzer's pitch, serial text, pin edges, and each part's state (only
// what changed since the last post).
import { VirtualBoard } from '../sim/virtual-board.js';
import { imageFromBytes, ImageError } from '../sim/image.js';
import { Knob } from '../sim/parts/knob.js';
import { ToneMeter } from '../sim/front-ends/tone-meter.js';
import { UsbHost } from '../sim/hosts/usb-host.js';
import { Serial1Terminal } from '../sim/parts/uart-terminal.js';
import { Ws2812Decoder, colourOf } from '../sim/parts/ws2812.js';
import { LEVEL } from '../sim/trace.js';
import { CATALOG } from '../sim/parts/catalog.js';
import { attachParts, checkWiringText, WiringError } from '../sim/parts/wiring.js';
import { controlsOf, setValue } from '../sim/front-ends/part-controls.js';

const SLICE_NS = 10e6; // simulated time run between two looks at messages and the clock
const POST_MS = 40; // how often the page hears of the board
const KEPT_NS = 1e9; // the analyser's window
const LED_PINS = [17, 16, 25]; // the user LED's red, green and blue, lit while low
const BUZZER_PIN = 1; // D7, where the wiring puts the buzzer
const BOARD_PIXEL_DATA = 12; // the board's own pixel: data here, power from GPIO 11
const BOARD_PIXEL_POWER = 11;
const PIXEL_PINS = 30;

let session = null;

// A wiring file's text checked into its entries; a mistake is a WiringError naming the file.
function wiringOf(wiring) {
  return wiring ? checkWiringText(wiring.name, wiring.text, { catalog: CATALOG }) : [];
}

// What the page needs to draw a part and offer its inputs.
function partView({ id, type, pins, part }) {
  const frame = part.frame?.();
  return {
    id, type, pins, controls: controlsOf({ type, descriptor: CATALOG[type], part }),
    frame: frame ? { width: frame.width, height: frame.height } : null, text: typeof part.text === 'function',
  };
}

class Session {
  constructor(name, bytes, wiring) {
    const entries = wiringOf(wiring);
    const board = new VirtualBoard(imageFromBytes(bytes, name));
    this.board = board;
    this.name = name;
    this.parts = attachParts(board, entries);
    // The knob: the wiring's pot on GPIO 29, or one put there as the command line does.
    this.knob = this.parts.find((p) => p.type === 'pot' && p.pins.pin === 29)?.part ?? board.attach(new Knob());
    this.sentParts = new Map(); // id -> { json, frame } last posted
    this.tone = new ToneMeter(board, BUZZER_PIN);
    this.host = board.attach(new UsbHost());
    this.host.start({ open: true });
    this.serial = '';
    this.host.on('data', (bytes) => {
      this.serial += String.fromCharCode(...bytes);
    });
    // Serial1: what UART0 sends on GPIO 0 at the rate the firmware set; typed lines into GPIO 1.
    this.serial1Terminal = new Serial1Terminal(board);
    this.serial1 = '';
    this.serial1Terminal.onByte((f) => {
      this.serial1 += String.fromCharCode(f.value);
    });
    this.ledSince = new Map(LED_PINS.map((p) => [p, 0])); // simulated ns of each LED pin's last change
    this.pixels = new Map(); // pin -> { colour, ns } of its last latched frame
    this.external = null; // { pin, colour, ns }: the frame last latched on any pin
    const decoders = Array.from({ length: PIXEL_PINS }, (_, pin) => new Ws2812Decoder({
      onFrame: (f) => {
        if (!f.latched) return;
        const shown = { pin, colour: colourOf(f.bytes), ns: f.startNs };
        this.pixels.set(pin, shown);
        this.external = shown;
      },
    }));
    this.decoders = decoders;
    this.sentEdges = board.trace.edges.map(() => 0);
    board.on('pin', (pin, level, ns) => {
      if (this.ledSince.has(pin)) this.ledSince.set(pin, ns);
      decoders[pin].settle(ns);
      decoders[pin].edge(ns, level);
    });
    board.on('fault', (fault) => post({ type: 'fault', text: fault.text, ns: board.ns }));
    board.on('halt', (reason) => post({ type: 'halted', reason, ns: board.ns }));
    this.paceWallMs = performance.now();
    this.paceNs = 0;
    this.lastPost = 0;
    this.wallStart = performance.now();
  }

  // Runs the board up to where wall time says it should be (for at most POST_MS of wall time,
  // so that messages are heard), then posts its state. Returns how many ms the board is ahead.
  step() {
    const { board } = this;
    const due = this.paceNs + (performance.now() - this.paceWallMs) * 1e6;
    const started = performance.now();
    while (!board.halted && board.ns < due && performance.now() - started < POST_MS) board.runUntil(Math.min(due, board.ns + SLICE_NS));
    this.decoders.forEach((d) => d.settle(board.ns));
    if (board.halted || performance.now() - this.lastPost >= POST_MS) this.post();
    return (board.ns - due) / 1e6;
  }

  // Edges each pin made since the last post, as [ns, level] pairs, older ones trimmed away.
  newEdges() {
    const { trace } = this.board;
    const out = {};
    trace.edges.forEach((list, pin) => {
      const fresh = list.slice(this.sentEdges[pin]);
      if (fresh.length) out[pin] = fresh.map((e) => [e.ns, e.level]);
    });
    trace.trimBefore(this.board.ns - KEPT_NS);
    this.sentEdges = trace.edges.map((list) => list.length);
    return out;
  }

  post() {
    const { board } = this;
    this.lastPost = performance.now();
    const gpio = board.mcu.gpio;
    const level = (pin) => board.trace.levelAt(pin, board.ns);
    const own = this.pixels.get(BOARD_PIXEL_DATA);
    const powered = level(BOARD_PIXEL_POWER) === LEVEL.high;
    post({
      type: 'state',
      ns: board.ns,
      wallMs: performance.now() - this.wallStart,
      leds: LED_PINS.map((pin) => ({ pin, lit: level(pin) === LEVEL.low, ns: this.ledSince.get(pin) })),
      boardPixel: powered && own ? own.colour : 0,
      external: this.external,
      pitchHz: this.tone.pitchHz(),
      knob: this.knob.raw,
      usb: this.host.state,
      serial: this.take('serial'),
      serial1: this.take('serial1'),
      serial1Baud: Math.round(this.serial1Terminal.baud),
      edges: this.newEdges(),
      outputs: gpio.slice(0, 30).map((g) => g.outputEnable),
      parts: this.changedParts(),
    });
  }

  // Each part's line, state, text and frame as they are now, for the parts that changed since
  // the last post: looked at once a post, never on a pin edge.
  changedParts() {
    const out = {};
    for (const { id, part } of this.parts) {
      const json = JSON.stringify({ line: part.line(), state: part.state(), text: part.text?.() });
      const frame = part.frame?.().pixels;
      const sent = this.sentParts.get(id);
      const frameChanged = frame && !(sent?.frame && sent.frame.every((p, i) => p === frame[i]));
      if (sent?.json === json && !frameChanged) continue;
      this.sentParts.set(id, { json, frame });
      out[id] = { ...JSON.parse(json), ...(frameChanged ? { pixels: frame } : {}) };
    }
    return out;
  }

  // A person's input on a part: a button pressed or released, a value set.
  work({ id, action, control, value }) {
    const wired = this.parts.find((p) => p.id === id);
    if (!wired) return;
    const ns = this.board.ns;
    if (action === 'press') wired.part.press(ns);
    else if (action === 'release') wired.part.release(ns);
    else if (action === 'set') {
      const c = controlsOf(wired)[control];
      if (c?.kind === 'value') setValue(wired.part, c, value, ns);
    }
  }

  // The text gathered in this[key] since the last post.
  take(key) {
    const text = this[key];
    this[key] = '';
    return text;
  }
}

const post = (message) => self.postMessage(message);

let timer = null;
function loop() {
  timer = null;
  if (!session) return;
  const aheadMs = session.step();
  if (!session.board.halted) timer = setTimeout(loop, Math.max(0, Math.min(POST_MS, aheadMs)));
}

self.onmessage = ({ data }) => {
  if (data.type === 'load') {
    try {
      session = new Session(data.name, new Uint8Array(data.bytes), data.wiring);
    } catch (e) {
      if (!(e instanceof ImageError) && !(e instanceof WiringError)) throw e;
      post({ type: 'error', message: e.message, wiring: e instanceof WiringError });
      return;
    }
    post({ type: 'loaded', name: data.name, wiring: data.wiring?.name ?? null, parts: session.parts.map(partView) });
    clearTimeout(timer);
    loop();
  } else if (data.type === 'knob') {
    session?.knob.set(data.raw);
  } else if (data.type === 'part') {
    session?.work(data);
  } else if (data.type === 'serial1') {
    session?.serial1Terminal.send(data.text);
  } else if (data.type === 'serial') {
    session?.host.write(new Uint8Array([...data.text].map((c) => c.charCodeAt(0) & 0xff)));
  }
};
