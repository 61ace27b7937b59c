// The live view's keys. One read from the terminal may hold several keys (a key held down, a
// paste, two arrows pressed together), so a read is split into keys and each one counts.
import { KNOB_FULL_SCALE } from '../parts/knob.js';

const STEP = (KNOB_FULL_SCALE + 1) / 64;

// Terminals send arrows as ESC [ x, or as ESC O x in application cursor mode.
const UP = ['\x1b[A', '\x1bOA', '\x1b[C', '\x1bOC', '+', '='];
const DOWN = ['\x1b[B', '\x1bOB', '\x1b[D', '\x1bOD', '-'];
const FULL = ['f', '\x1b[F', '\x1bOF', '\x1b[4~'];
const QUIT = ['q', '\x03'];

// The keys in one read: an escape sequence whole (ESC [ parameters final byte, or ESC O x),
// anything else a character at a time.
export function splitKeys(chunk) {
  return chunk.match(/\x1b\[[0-9;]*[\x40-\x7e]|\x1bO.|[\s\S]/gu) ?? [];
}

// The knob's reading after one key.
export function turnKnob(key, raw) {
  if (UP.includes(key)) return Math.min(KNOB_FULL_SCALE, raw + STEP);
  if (DOWN.includes(key)) return Math.max(0, raw - STEP);
  if (/^[0-9]$/.test(key)) return Math.round((Number(key) / 10) * KNOB_FULL_SCALE);
  if (FULL.includes(key)) return KNOB_FULL_SCALE;
  return raw;
}

// One read from the terminal -> the knob's reading after all its keys, and whether one of them
// asked to quit (the keys after it do nothing).
export function readKeys(chunk, raw) {
  for (const key of splitKeys(chunk)) {
    if (QUIT.includes(key)) return { raw, quit: true };
    raw = turnKnob(key, raw);
  }
  return { raw, quit: false };
}

// The wired parts' keys: the arrows turn one pot at a time (p picks the next, in the wiring
// file's order); with buttons wired, 1..9 press and release the first nine in turn (a press
// holds until the key comes again) and the pot keeps its arrows only; without, 0..9 set the pot
// to 0%..90%. [ and ] lower and raise a sensor's reading by one (s picks the next reading).
// pots: [{ id, raw, set(raw) }], buttons: [{ id, toggle(ns) }], values: [{ name, get(), set(v, ns) }].
export class PartKeys {
  constructor({ pots = [], buttons = [], values = [] }) {
    this.pots = pots;
    this.buttons = buttons;
    this.values = values;
    this.selected = 0;
    this.selectedValue = 0;
  }

  get value() {
    return this.values[this.selectedValue] ?? null;
  }

  get pot() {
    return this.pots[this.selected] ?? null;
  }

  // One read from the terminal, at simulated time ns; true if a key asked to quit.
  read(chunk, ns) {
    for (const key of splitKeys(chunk)) {
      if (QUIT.includes(key)) return true;
      if (key === 'p' && this.pots.length > 1) this.selected = (this.selected + 1) % this.pots.length;
      else if (key === 's' && this.values.length > 1) this.selectedValue = (this.selectedValue + 1) % this.values.length;
      else if ((key === '[' || key === ']') && this.value) this.value.set(this.value.get() + (key === ']' ? 1 : -1), ns);
      else if (this.buttons.length && /^[1-9]$/.test(key)) this.buttons[Number(key) - 1]?.toggle(ns);
      else if (this.pot && !(this.buttons.length && /^[0-9]$/.test(key))) this.pot.set(turnKnob(key, this.pot.raw));
    }
    return false;
  }
}

// The keys line of the live view: what the keys do now. knob: the knob is on screen (pot: the
// pot the arrows turn, pots: how many there are); buttons: the buttons' ids; serial1: the
// firmware has started Serial1 (Tab can hand it the keys); typing: Tab did; keys: the
// terminal's keys are read at all (stdin is a terminal); value: the reading [ and ] change
// (values: how many there are).
export function keysLine({ knob = false, pot = 'knob', pots = 1, buttons = [], value = null, values = 0, serial1 = false, typing = false, keys = true } = {}) {
  if (!keys) return 'Ctrl-C stops (keys are read only from a terminal)';
  if (typing) return 'typing into Serial1 RX (GPIO 1), Enter sends a line end; Tab gives the keys back; Ctrl-C stops';
  const parts = [];
  if (buttons.length) parts.push(`${buttons.length > 1 ? `1..${Math.min(9, buttons.length)}` : '1'} press/release ${buttons.slice(0, 9).join(', ')}`);
  if (knob && buttons.length) parts.push(`arrows or -/+ turn ${pot === 'knob' ? 'the knob' : pot}, f full`);
  else if (knob) parts.push(`arrows or -/+ turn ${pot === 'knob' ? 'the knob' : pot}, 0..9 set it to 0%..90%, f full`);
  if (knob && pots > 1) parts.push('p picks the next pot');
  if (value) parts.push(`[ ] lower/raise ${value}${values > 1 ? ', s picks the next' : ''}`);
  if (serial1) parts.push('Tab types into Serial1');
  parts.push('q or Ctrl-C stops');
  return parts.join('; ');
}
