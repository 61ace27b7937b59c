// The 1 ms tick and the wake-up alarm when the microsecond counter passes an alarm's target as
// the firmware arms it: either the alarm fires during the write (its interrupt left pending) or
// the write lands just too late for it to fire; either way the firmware's check finds it due.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { boot, drivenEdges, imagePath, MS } from './helpers.js';
import { raceTimerAlarms } from '../../sim/chip/chip-fixes.js';
import { findSymbol, readSymbols } from '../../sim/symbols.js';

const TICK_ALARM = 0;
const WAKE_ALARM = 1;
const RACES = [
  { name: 'the alarm fires during the write', late: false },
  { name: 'the write lands just after the target', late: true },
];

// Runs to `ns`, then on until the core sleeps: every interrupt due by then has been handled.
function runToSleep(board, ns) {
  board.runUntil(ns);
  if (!board.mcu.core.waiting) board.runUntil(Infinity, () => board.mcu.core.waiting);
}

for (const { name, late } of RACES) {
  test(`lamp_blink: millis() counts each millisecond once when the counter passes the tick alarm as it is armed (${name})`, () => {
    const board = boot('lamp_blink');
    const gMs = findSymbol(readSymbols(imagePath('lamp_blink', 'elf')), 'g_ms').value;
    // The first race is on the start-up's own arming of the tick.
    const races = raceTimerAlarms(board, { alarms: [TICK_ALARM], every: 3, late });
    // Checkpoints at odd moments within a millisecond.
    for (let ns = 7.3 * MS; ns < 2000 * MS; ns += 7.3 * MS) {
      runToSleep(board, ns);
      const counterMs = Math.floor(Math.floor(board.ns / 1000) / 1000);
      const ms = board.mcu.readUint32(gMs);
      assert.equal(ms, counterMs, `millis() ${ms} with the counter at ${board.ns / MS} ms, after ${races.races} races`);
    }
    assert.equal(board.halted, null);
    assert.ok(races.races > 500, `${races.races} races`);
  });

  test(`lamp_blink: delays keep their length when the counter passes the wake alarm as it is armed (${name})`, () => {
    const board = boot('lamp_blink');
    const races = raceTimerAlarms(board, { alarms: [WAKE_ALARM], every: 1, late });
    board.runUntil(6000 * MS);
    assert.equal(board.halted, null);
    const phases = drivenEdges(board, 17).slice(1);
    assert.ok(phases.length >= 11, `${phases.length} phases`);
    for (let i = 1; i < phases.length; i++) {
      const ms = (phases[i].ns - phases[i - 1].ns) / MS;
      assert.ok(Math.abs(ms - 500) <= 0.05, `phase ${i} lasted ${ms} ms`);
    }
    // Each delay's last arming, within a tick of its deadline, raced.
    assert.ok(races.races >= phases.length - 1, `${races.races} races in ${phases.length - 1} delays`);
  });
}
