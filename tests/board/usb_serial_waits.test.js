// USB serial writes where the USB interrupt cannot be taken: with interrupts masked, and inside a
// pin interrupt's handler (every handler has the same priority). The core does the controller's
// work itself while it waits there, so every byte reaches the host; a host that stops reading
// costs the write its one-second time-out, counted on the microsecond timer, and not the board.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { bootWithUsb, linesWithTimes } from './usb_helpers.js';

const MS = 1e6;
const TRIGGER = 26;
const LINES = 40;

const burstLines = (where) =>
  Array.from({ length: LINES }, (_, i) => `${where} ${String(i).padStart(2, '0')} ${'.'.repeat(40)}`.slice(0, 48) + '\r\n');

function opened() {
  const { board, host } = bootWithUsb('masked_print');
  host.connect();
  host.openPort();
  board.runFor(50 * MS);
  return { board, host };
}

const cases = [
  { where: 'masked', start: ({ host }) => host.write('m') },
  { where: 'handler', start: ({ board }) => board.pads.drive(TRIGGER, 1) },
];

for (const c of cases) {
  test(`masked_print: 2000 bytes written ${c.where === 'masked' ? 'with interrupts masked' : 'from inside a pin interrupt handler'} all reach the host, in order`, () => {
    const run = opened();
    const from = run.host.received.length;
    c.start(run);
    run.board.runFor(300 * MS);
    run.host.write('r');
    run.board.runFor(20 * MS);
    const lines = linesWithTimes(run.host).map((l) => l.text);
    const got = lines.filter((l) => l.startsWith(c.where));
    assert.deepEqual(got.slice(0, LINES), burstLines(c.where));
    assert.match(got[LINES] ?? '', new RegExp(`^${c.where} sent 2000 in \\d+ us\\r\\n$`));
    assert.ok(run.host.received.length - from >= 2000);
    assert.equal(run.board.halted, null);
  });
}

test('masked_print: with interrupts masked and the host not reading, the write gives up after one second and the board goes on', () => {
  const { board, host } = opened();
  host.stopReading();
  host.write('m');
  board.runFor(1500 * MS);
  host.resumeReading();
  board.runFor(100 * MS);
  host.write('r');
  board.runFor(20 * MS);
  // What was dropped leaves the last queued line unfinished: the report follows it on one line.
  const report = /masked sent (\d+) in (\d+) us\r\n$/;
  const done = linesWithTimes(host).map((l) => l.text).find((l) => report.test(l));
  assert.ok(done, 'the burst ended');
  const [, sent, us] = done.match(report).map(Number);
  assert.ok(sent < 2000, `${sent} bytes went in`);
  assert.ok(us >= 1000000 && us < 1010000, `it waited ${us} us`);
  // And the port works as before.
  host.write('m');
  board.runFor(300 * MS);
  host.write('r');
  board.runFor(20 * MS);
  assert.ok(linesWithTimes(host).some((l) => /^masked sent 2000 /.test(l.text)), 'the next burst went whole');
});
