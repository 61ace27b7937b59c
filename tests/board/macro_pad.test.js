// The macro_pad example: three buttons to GND on D1..D3, each typing its line once a press,
// through a bouncing contact and however long it is held.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { MS } from './helpers.js';
import { assertCleanBus, bootWithUsb } from './usb_helpers.js';
import { SignalSource } from '../../sim/parts/signal-source.js';

// A press with contact bounce: a few short makes and breaks, then held for `ms`.
function bouncyPress(button, ns, ms) {
  for (let i = 0; i < 4; i++) button.at(ns + i * 0.8 * MS, 0).at(ns + (i * 0.8 + 0.4) * MS, null);
  button.press(ns + 3.2 * MS, ms);
  // and bounce on release
  const up = ns + (3.2 + ms) * MS;
  button.at(up + 0.3 * MS, 0).at(up + 0.6 * MS, null);
}

test('macro_pad: each button types its line once a press, bouncing and held alike', () => {
  const { board, host } = bootWithUsb('macro_pad');
  host.connect();
  const [d1, d2, d3] = [27, 28, 29].map((pin) => board.attach(new SignalSource(pin)));
  bouncyPress(d1, 400 * MS, 60);
  bouncyPress(d3, 1200 * MS, 900); // held long: still one line
  bouncyPress(d2, 2600 * MS, 30);
  // Presses shorter than the settling time type nothing.
  for (let i = 0; i < 5; i++) d1.press((3200 + 20 * i) * MS, 6);
  board.runUntil(4000 * MS);
  assert.equal(host.typed, 'Hello from the XIAO!⏎Thanks, see you tomorrow.⏎git status⏎');
  // The first key of a line goes out about 10 ms after the bouncing ends, not at the first make.
  const first = host.hidEvents.find((e) => e.type === 'press');
  const ms = (first.ns - 403.2 * MS) / MS;
  assert.ok(ms >= 10 && ms < 13, `typed ${ms.toFixed(2)} ms after the contact settled`);
  assert.deepEqual(board.pads.conflicts, []);
  assertCleanBus(assert, board, host);
});
