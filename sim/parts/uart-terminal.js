// A serial terminal at the board's pins (no Node.js APIs: the browser page runs it too) (a USB-serial adapter, another board): it decodes the
// frames on the board's TX pin at its baud rate, 8N1, and drives the board's RX pin with frames
// of exact bit timing. Each received frame's edges are held to its bit boundaries: an edge more
// than 1/16 of a bit (a 16x receiver's resolution) from where the rate puts it, a low stop bit
// or a frame that ends before its stop bit is a violation.
import { SignalSource } from './signal-source.js';

const FRAME_BITS = 10; // start, 8 data, stop
const TOLERANCE_BITS = 1 / 16;

export class UartTerminal {
  // tx: the board's TX pin (what the terminal receives), rx: the board's RX pin (what it
  // drives), or null for either side unwired; baud: a rate, or a function giving it (0 for none
  // yet), so a view can follow what the firmware set.
  constructor({ tx = 0, rx = 1, baud = 115200 } = {}) {
    this.txPin = tx;
    this.rxPin = rx;
    this.baudOf = typeof baud === 'function' ? baud : () => baud;
    this.received = []; // { ns, value, edges: [ns relative to the start edge], bitNs }
    this.violations = []; // { ns, what }
    this.frame = null; // { startNs, bitNs, edges }
    this.sendEndNs = 0; // when the last queued frame's stop bit ends
    this.listeners = [];
  }

  attach(board) {
    this.board = board;
    if (this.rxPin !== null) this.line = board.attach(new SignalSource(this.rxPin, 1)); // idle: marking
    if (this.txPin === null) return;
    // Its input has a pull-up (as adapters' have): a line nothing drives is idle, not a break.
    const seen = (level) => (board.pads.chipLevel(this.txPin) === null && board.pads.external[this.txPin] === null ? 1 : level);
    this.level = seen(board.pads.levelOf(this.txPin));
    board.pads.levelListeners.push((pin, level, ns) => {
      if (pin !== this.txPin || seen(level) === this.level) return;
      this.level = seen(level);
      this.edge(this.level, ns);
    });
    board.addTimedDevice(this);
  }

  get text() {
    return this.received.map((f) => String.fromCharCode(f.value)).join('');
  }

  onByte(listener) {
    this.listeners.push(listener);
  }

  edge(level, ns) {
    if (this.frame) {
      this.frame.edges.push({ ns, level });
      return;
    }
    const baud = this.baudOf();
    if (level || !baud) return;
    this.frame = { startNs: ns, bitNs: 1e9 / baud, edges: [] };
    this.board.reschedule();
  }

  // The frame is decoded at the middle of its stop bit.
  nextEventNs() {
    return this.frame ? this.frame.startNs + (FRAME_BITS - 0.5) * this.frame.bitNs : Infinity;
  }

  advanceTo(ns) {
    if (!this.frame || this.nextEventNs() > ns) return;
    const { startNs, bitNs, edges } = this.frame;
    this.frame = null;
    const end = startNs + (FRAME_BITS - 0.5) * bitNs;
    const inFrame = edges.filter((e) => e.ns < end);
    const levelAt = (t) => {
      let level = 0;
      for (const e of inFrame) if (e.ns <= t) level = e.level;
      return level;
    };
    let value = 0;
    for (let i = 0; i < 8; i++) value |= levelAt(startNs + (i + 1.5) * bitNs) << i;
    const relative = inFrame.map((e) => e.ns - startNs);
    for (const r of relative) {
      const bits = r / bitNs;
      if (Math.abs(bits - Math.round(bits)) > TOLERANCE_BITS) {
        this.violations.push({ ns: startNs + r, what: `an edge ${bits.toFixed(3)} bits into the frame` });
      }
    }
    if (!levelAt(end)) this.violations.push({ ns: end, what: 'stop bit low' });
    const frame = { ns: startNs, value, edges: relative, bitNs };
    this.received.push(frame);
    for (const l of this.listeners) l(frame);
    // An edge after the stop bit's middle may be the next start bit.
    for (const e of edges.filter((x) => x.ns >= end)) this.edge(e.level, e.ns);
  }

  // Queues `data` (a string or bytes) onto the RX pin, 8N1, frames back to back from `atNs` (or
  // now, or after what is still being sent), with `gapBits` idle bits between frames.
  send(data, { atNs = null, gapBits = 0, baud = this.baudOf() } = {}) {
    const bytes = typeof data === 'string' ? [...data].map((c) => c.charCodeAt(0) & 0xff) : data;
    const bitNs = 1e9 / baud;
    let t = Math.max(atNs ?? this.board.ns, this.sendEndNs);
    for (const b of bytes) {
      const levels = [0];
      for (let i = 0; i < 8; i++) levels.push((b >> i) & 1);
      levels.push(1);
      levels.forEach((level, i) => this.line.at(t + i * bitNs, level));
      t += (FRAME_BITS + gapBits) * bitNs;
    }
    this.sendEndNs = t;
    return t;
  }
}

const UART_FUNCSEL = 2; // IO_BANK0 GPIOx_CTRL FUNCSEL: uart0_tx on GPIO 0, uart0_rx on GPIO 1

// Serial1 as a person at a terminal sees it: what UART0 sends on GPIO 0, decoded at the rate its
// divisor makes of clk_peri (none until the firmware sets one), and lines typed into GPIO 1 at
// that rate. The sender is wired only once the firmware has given GPIO 1 to the UART (before, the
// pin may be an output: the buzzer's); text typed before that is dropped, as a board would.
export class Serial1Terminal {
  constructor(board) {
    this.board = board;
    this.uart0 = board.uart.uarts[0];
    this.receiver = board.attach(new UartTerminal({ tx: 0, rx: null, baud: () => this.uart0.baud }));
    this.sender = null;
  }

  get baud() {
    return this.uart0.baud;
  }

  get bytesReceived() {
    return this.receiver.received.length;
  }

  onByte(listener) {
    this.receiver.onByte(listener);
  }

  // Whether the text could go: the firmware has started the UART and its RX pin.
  send(text) {
    if (!this.uart0.baud || this.board.mcu.gpio[1].functionSelect !== UART_FUNCSEL) return false;
    this.sender ??= this.board.attach(new UartTerminal({ tx: null, rx: 1, baud: () => this.uart0.baud }));
    this.sender.send(text);
    return true;
  }
}

// The command line's view of Serial1: the terminal wired to its pins (a SerialTerminal), or one
// that follows what the firmware does with UART0.
export function serial1Probe(board, { terminal = null, name = 'serial1' } = {}) {
  const serial1 = terminal ?? new Serial1Terminal(board);
  let pending = '';
  let partial = '';
  const events = [];
  serial1.onByte((frame) => {
    const text = String.fromCharCode(frame.value);
    pending += text;
    partial += text;
    let nl;
    while ((nl = partial.indexOf('\n')) >= 0) {
      events.push({ ns: board.ns, text: `serial1> ${partial.slice(0, nl).replace(/\r$/, '')}` });
      partial = partial.slice(nl + 1);
    }
  });
  return {
    name,
    serial1,
    text() {
      const t = pending;
      pending = '';
      return t;
    },
    events: () => events.splice(0),
    // None until the firmware starts the UART, so the other images' view is as it was.
    line() {
      if (!serial1.baud) return null;
      const keys = this.typing ? 'typing into RX, Tab ends' : 'Tab: type into RX';
      return `${Math.round(serial1.baud)} baud, ${serial1.bytesReceived} bytes received (${keys})`;
    },
    typing: false, // the live view's keys go into RX
    write: (text) => serial1.send(text),
  };
}

// A terminal wired to Serial1's pins (a USB-serial adapter: its RX to the board's TX, its TX to
// the board's RX), at a given rate or, with baud 0, at the rate UART0's divisor makes of
// clk_peri. Its TX idles high from the start, as an adapter's does.
export class SerialTerminal {
  constructor({ id = 'terminal', tx, rx, baud = 0 }) {
    Object.assign(this, { id, tx, rx, fixedBaud: baud });
  }

  attach(board) {
    this.board = board;
    const rate = this.fixedBaud ? this.fixedBaud : () => board.uart.uarts[0].baud;
    this.terminal = board.attach(new UartTerminal({ tx: this.tx, rx: this.rx, baud: rate }));
  }

  get violations() {
    return this.terminal.violations;
  }

  get text() {
    return this.terminal.text;
  }

  onByte(listener) {
    this.terminal.onByte(listener);
  }

  get baud() {
    return this.fixedBaud || this.board.uart.uarts[0].baud;
  }

  get bytesReceived() {
    return this.terminal.received.length;
  }

  // Text typed at the terminal goes out at its rate; nothing goes before there is one.
  send(text) {
    if (!this.baud) return false;
    this.terminal.send(text, { baud: this.baud });
    return true;
  }

  state() {
    return { received: this.text, baud: Math.round(this.baud) };
  }

  line() {
    const rate = this.baud ? `${Math.round(this.baud)} baud` : 'no rate yet';
    return `${rate}, ${this.terminal.received.length} bytes received (board TX GPIO ${this.tx}, RX GPIO ${this.rx})`;
  }
}

export const partTypes = [{
  type: 'terminal',
  summary: 'serial terminal (a USB-serial adapter) on Serial1\'s pins, 8N1',
  pins: ['tx', 'rx'],
  pinDefaults: (pins) => pins.serial1,
  settings: { baud: { default: 0, min: 0, max: 4000000, integer: true } },
  inputs: ['send'],
  works: 'step `send` with `"port": "serial1"`; Tab in the live view',
  shows: 'what it received; baud 0 follows the rate the sketch sets',
  create: ({ id, pins, settings }) => new SerialTerminal({ id, tx: pins.tx, rx: pins.rx, baud: settings.baud }),
}];
