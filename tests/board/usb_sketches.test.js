// Sketches in the style of the IDE's USB examples (tests/sketchbook): a message on a button, a
// logout chord, five buttons as a mouse, and keyboard and mouse from serial characters. Each is
// built from its folder with make, as a user builds it, and run on the virtual board with the
// host decoding its reports.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { MS, ROOT, runAsUser } from './helpers.js';
import { assertCleanBus, bootWithUsb } from './usb_helpers.js';
import { SignalSource } from '../../sim/parts/signal-source.js';

const SKETCHES = join(ROOT, 'tests', 'sketchbook');
const D1 = 27, D2 = 28, D3 = 29, D4 = 6, D5 = 7;
const MODIFIER = { ctrl: 0x01, shift: 0x02, alt: 0x04 };

function built(name) {
  const r = runAsUser('make', ['build', `P=${join(SKETCHES, name)}`]);
  assert.equal(r.code, 0, r.out);
  const { board, host } = bootWithUsb(name);
  host.connect();
  return { board, host };
}

// The keyboard reports after their ID, as [modifiers, keys held...].
const keyReports = (host) => host.hidReports.filter((r) => r.bytes[0] === 2)
  .map((r) => [r.bytes[1], ...[...r.bytes.subarray(3)].filter(Boolean)]);

test('keyboard_message: each press of the button on D1 types the count so far, one line a press', () => {
  const { board, host } = built('keyboard_message');
  const button = board.attach(new SignalSource(D1));
  button.press(300 * MS, 80);
  button.press(900 * MS, 40);
  board.runUntil(1500 * MS);
  assert.equal(host.typed, 'You pressed the button 1 times.⏎You pressed the button 2 times.⏎');
  assertCleanBus(assert, board, host);
});

test('keyboard_logout: the button on D1 sends Ctrl+Alt+Delete held together, then Alt+L, once', () => {
  const { board, host } = built('keyboard_logout');
  const button = board.attach(new SignalSource(D1));
  button.press(300 * MS, 50);
  button.press(3500 * MS, 50);
  board.runUntil(4000 * MS);
  const { ctrl, alt } = MODIFIER;
  assert.deepEqual(keyReports(host), [
    [ctrl], [ctrl | alt], [ctrl | alt, 0x4c], [0], // Delete is usage 0x4C
    [alt], [alt, 0x0f], [0], // L
  ]);
  assertCleanBus(assert, board, host);
});

test('button_mouse_control: the four direction buttons move the pointer 5 a reading, the fifth holds the left button', () => {
  const { board, host } = built('button_mouse_control');
  const [up, down, left, right, click] = [D1, D2, D3, D4, D5].map((pin) => board.attach(new SignalSource(pin)));
  right.press(300 * MS, 55);
  down.press(300 * MS, 25);
  up.press(500 * MS, 25);
  left.press(700 * MS, 25);
  click.press(900 * MS, 100);
  board.runUntil(1200 * MS);
  const moves = host.hidEvents.filter((e) => e.type === 'mouse');
  const sum = (from, to) => moves.filter((e) => e.ns >= from * MS && e.ns < to * MS)
    .reduce((s, e) => [s[0] + e.x, s[1] + e.y], [0, 0]);
  // About one reading every 10 ms while held.
  const [x, y] = sum(300, 400);
  assert.ok(x >= 25 && x <= 30 && x % 5 === 0, `right: ${x}`);
  assert.ok(y >= 10 && y <= 15 && y % 5 === 0, `down: ${y}`);
  assert.ok(sum(500, 600)[1] <= -10 && sum(500, 600)[0] === 0, `up: ${sum(500, 600)}`);
  assert.ok(sum(700, 800)[0] <= -10 && sum(700, 800)[1] === 0, `left: ${sum(700, 800)}`);
  const buttons = moves.filter((e) => e.ns >= 900 * MS).map((e) => [e.buttons, Math.round(e.ns / MS / 10) * 10]);
  assert.equal(buttons.length, 2, JSON.stringify(buttons));
  assert.deepEqual(buttons.map(([b]) => b), [1, 0], 'pressed while held, released after');
  assert.ok(buttons[1][1] - buttons[0][1] >= 90, JSON.stringify(buttons));
  assertCleanBus(assert, board, host);
});

test('keyboard_mouse_control: r, d and c on the serial port move and click the mouse; other characters are typed one higher', () => {
  const { board, host } = built('keyboard_mouse_control');
  host.openPort();
  board.runFor(20 * MS);
  host.write('rdcaz');
  board.runFor(50 * MS);
  const mouse = host.hidEvents.filter((e) => e.type === 'mouse').map(({ x, y, buttons }) => [x, y, buttons]);
  assert.deepEqual(mouse, [[40, 0, 0], [0, 40, 0], [0, 0, 1], [0, 0, 0]]);
  assert.equal(host.typed, 'b{');
  assertCleanBus(assert, board, host);
});
