// The chip API as IR libraries use it: TinyIR, a test library in tests/sketchbook/libraries
// (a PWM carrier gated by alarms; pin interrupt timestamps decoded in a critical section), built
// through make and through arduino-builder with the platform folder, and run with its LED's pin
// seen by an IR receiver module on the receiver's pin.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ROOT, runAsUser, boot, imagePath, MS, buildThroughBuilder } from './helpers.js';
import { readSymbols } from '../../sim/symbols.js';

const SKETCHBOOK = join(ROOT, 'tests', 'sketchbook');
const LIBRARIES = join(SKETCHBOOK, 'libraries');
const TMP = mkdtempSync(join(tmpdir(), 'tiny-ir-'));
test.after(() => rmSync(TMP, { recursive: true, force: true }));

const D2 = 28;  // the LED
const D3 = 29;  // the receiver module's output
const FRAMES = [[0x5a, 0xc3], [0x07, 0x1e]];

function build(name) {
  const r = runAsUser('make', ['build', `P=${join(SKETCHBOOK, name)}`, `LIBRARIES=${LIBRARIES}`]);
  assert.equal(r.code, 0, r.out);
}

// An IR receiver module (as a TSOP382 is) looking at the LED: its open-collector output, pulled
// up on the board, low from the carrier's first pulse until no pulse has come for 1.5 carrier
// periods.
class IrReceiverModule {
  constructor(led, out, periodNs = 1e9 / 38000) {
    Object.assign(this, { led, out, releaseAfterNs: 1.5 * periodNs, lastRiseNs: null });
  }

  attach(board) {
    this.board = board;
    board.pads.drive(this.out, 1);
    board.on('pin', (pin, level, ns) => {
      if (pin !== this.led || level !== '1') return;
      if (this.lastRiseNs === null) board.pads.drive(this.out, 0, ns);
      this.lastRiseNs = ns;
      board.reschedule();
    });
    board.addTimedDevice(this);
  }

  nextEventNs() {
    return this.lastRiseNs === null ? Infinity : this.lastRiseNs + this.releaseAfterNs;
  }

  advanceTo(ns) {
    if (this.lastRiseNs !== null && ns >= this.lastRiseNs + this.releaseAfterNs) {
      this.board.pads.drive(this.out, 1, this.lastRiseNs + this.releaseAfterNs);
      this.lastRiseNs = null;
    }
  }
}

function runLoopback() {
  build('ir_loopback');
  const board = boot('ir_loopback');
  board.attach(new IrReceiverModule(D2, D3));
  const symbols = readSymbols(imagePath('ir_loopback', 'elf'));
  const word = (name, i = 0) => board.mcu.readUint32(symbols.get(name).value + 4 * i) >>> 0;
  board.runUntil(200 * MS, () => word('received') === FRAMES.length);
  assert.equal(board.halted, null);
  return { board, word };
}

// The LED's bursts of carrier: { startNs, endNs (its last pulse's fall), rises: [ns], highs: [ns] }.
function bursts(board, pin) {
  const edges = board.trace.drivenEdges(pin);
  const out = [];
  for (let i = 0; i < edges.length; i++) {
    const e = edges[i];
    if (e.level !== '1') continue;
    const fall = edges.slice(i + 1).find((f) => f.level === '0');
    const last = out.at(-1);
    if (!last || e.ns - last.endNs > 100_000) out.push({ startNs: e.ns, endNs: fall.ns, rises: [], highs: [] });
    const b = out.at(-1);
    b.rises.push(e.ns);
    b.highs.push(fall.ns - e.ns);
    b.endNs = fall.ns;
  }
  return out;
}

// NEC's marks and spaces for a frame, in us: the leader, then each bit least significant first
// of address, ~address, command, ~command, then the last mark.
function necTimes([address, command]) {
  const bytes = [address, ~address & 0xff, command, ~command & 0xff];
  const times = [9000, 4500];
  for (const byte of bytes) for (let b = 0; b < 8; b++) times.push(562.5, (byte >> b) & 1 ? 1687.5 : 562.5);
  times.push(562.5);
  return times;
}

test('TinyIR builds the same image through make and through arduino-builder with the platform folder', () => {
  build('ir_loopback');
  const { buildPath } = buildThroughBuilder(join(SKETCHBOOK, 'ir_loopback', 'ir_loopback.ino'), join(TMP, 'builder'),
    { libraries: LIBRARIES });
  for (const ext of ['bin', 'uf2']) {
    assert.ok(readFileSync(join(buildPath, `ir_loopback.ino.${ext}`)).equals(readFileSync(join(ROOT, 'build', 'fw', `ir_loopback.${ext}`))), ext);
  }
});

test('TinyIR at the LED: a 38 kHz carrier a third on, NEC marks and spaces within 3 us; the receiver decodes both frames', () => {
  const { board, word } = runLoopback();
  const seen = bursts(board, D2);
  assert.equal(seen.length, FRAMES.length * 34, 'a leader, 32 bits and a last mark a frame');
  // The carrier through the leader's mark: its first period begins when the pin joins the slice,
  // a call after the counter was set to 0 (so short by that), and its last pulse may be cut by
  // the mark's end.
  const leader = seen[0];
  const periods = leader.rises.slice(1).map((r, i) => r - leader.rises[i]).slice(1);
  assert.ok(periods.length > 300);
  for (const p of periods) assert.ok(Math.abs(1e9 / p - 38000) < 380, `carrier ${(1e9 / p).toFixed(1)} Hz`);
  for (const [i, h] of leader.highs.slice(1, -1).entries()) {
    assert.ok(Math.abs(h / periods[i] - 1 / 3) < 0.01, `pulse ${i}: on ${h} of ${periods[i]} ns`);
  }
  // Each mark from its first pulse's rise to its last's fall; each space from there to the next
  // mark's first rise. A 562.5 us mark's last pulse ends 1.5 us before the mark does (21 whole
  // periods and a third), and an alarm may wait behind the core's tick: within 3 us.
  for (const [f, frame] of FRAMES.entries()) {
    const marks = seen.slice(34 * f, 34 * (f + 1));
    const measured = marks.flatMap((m, i) => (i + 1 < marks.length ? [m.endNs - m.startNs, marks[i + 1].startNs - m.endNs] : [m.endNs - m.startNs]));
    const want = necTimes(frame);
    assert.equal(measured.length, want.length);
    for (const [i, ns] of measured.entries()) {
      assert.ok(Math.abs(ns / 1000 - want[i]) <= 3, `frame ${f}, ${i % 2 ? 'space' : 'mark'} ${i}: ${(ns / 1000).toFixed(2)} us, not ${want[i]}`);
    }
  }
  assert.equal(word('received'), FRAMES.length);
  assert.deepEqual([0, 1].map((f) => [word('got', 2 * f), word('got', 2 * f + 1)]), FRAMES);
});
