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

// The keys line of the live view: what the keys do now. knob: the knob is on screen; serial1:
// the firmware has started Serial1 (Tab can hand it the keys); typing: Tab did; keys: the
// terminal's keys are read at all (stdin is a terminal).
export function keysLine({ knob = false, serial1 = false, typing = false, keys = true } = {}) {
  if (!keys) return 'Ctrl-C stops (keys are read only from a terminal)';
  if (typing) return 'typing into Serial1 RX (GPIO 1), Enter sends a line end; Tab gives the keys back; Ctrl-C stops';
  const parts = [];
  if (knob) parts.push('arrows or -/+ turn the knob, 0..9 set it to 0%..90%, f full');
  if (serial1) parts.push('Tab types into Serial1');
  parts.push('q or Ctrl-C stops');
  return parts.join('; ');
}
