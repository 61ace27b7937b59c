// Text on the serial port, from the examples: print's numbers and printf, Stream's reading and
// parsing with its time-outs, String, random numbers and the helpers, as a terminal shows them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { MS, whenChanged } from './helpers.js';
import { assertCleanBus, bootWithUsb, linesWithTimes } from './usb_helpers.js';

// Runs the sketch until `last` has come (its loop() is empty, so the core is busy meanwhile).
function runWithTerminal(name, { last, knob = 2048, openAtMs = 0 } = {}) {
  const { board, host } = bootWithUsb(name, { knob });
  host.connect();
  if (openAtMs) board.runUntil(openAtMs * MS);
  host.openPort();
  board.runUntil(board.ns + 1000 * MS, whenChanged(() => host.chunks.length, () => last.test(host.text)));
  assert.equal(board.halted, null);
  assertCleanBus(assert, board, host);
  return { board, host };
}

test('print_formats: floats with their decimals, integers in each base, and printf, once a terminal opens the port', () => {
  const { host } = runWithTerminal('print_formats', { last: /since start\n$/, openAtMs: 1200 });
  const lines = host.text.split(/\r?\n/);
  assert.deepEqual(lines.slice(0, 11), [
    '3.14', '3.1416', '-3', 'FF', '377', '101', '-42', 'from a constant string',
    '[   42] [42   ] [00042] [+42]',
    'ff FF 0xff 10 A text',
    '3.14   -2.500 1.234568e+05 0.0001 1e+06',
  ]);
  // setup waited for the port (if (Serial) stays false until the terminal opens it at 1.2 s).
  const ms = Number(/^(\d+) ms since start$/.exec(lines[11])?.[1]);
  assert.ok(ms >= 1200 && ms < 1300, lines[11]);
});

// The host types `text` at `atMs` after `fromNs`.
function typeAt(board, host, fromNs, atMs, text) {
  board.runUntil(fromNs + atMs * MS);
  host.write(text);
}

test('serial_commands: each Stream reader on the commands a terminal types, with the 500 ms time-out where a byte never comes', () => {
  const { board, host } = bootWithUsb('serial_commands');
  host.connect();
  host.openPort();
  const t0 = board.ns; // the port is open
  typeAt(board, host, t0, 100, 'add 2 40\n');
  typeAt(board, host, t0, 200, 'scale 1.25\n  echo hello, world\r\n');
  typeAt(board, host, t0, 300, 'name Alexandrina\n');
  typeAt(board, host, t0, 400, 'raw ab'); // two bytes of four...
  typeAt(board, host, t0, 600, 'cd\n'); // ...and two more 200 ms later, within the time-out
  typeAt(board, host, t0, 1000, 'wait noise, more noise, ');
  typeAt(board, host, t0, 1300, 'and go\n');
  typeAt(board, host, t0, 2000, 'add 7\n'); // the second number never comes
  typeAt(board, host, t0, 3000, 'frobnicate \n');
  typeAt(board, host, t0, 4000, 'wait for nothing\n');
  board.runUntil(t0 + 5000 * MS);
  assertCleanBus(assert, board, host);
  const lines = linesWithTimes(host);
  assert.deepEqual(lines.map((l) => l.text), [
    'sum 42', 'scaled 12.50', 'echo: hello, world\r', 'hello Alexandr', 'raw 4', 'going', 'sum 7', 'unknown: frobnicate', 'gave up',
  ].map((t) => `${t}\r\n`));
  const at = (i) => (lines[i].ns - t0) / MS;
  assert.ok(at(0) > 100 && at(0) < 102, `add answered at ${at(0)} ms: its last digit ended by the line end`);
  assert.ok(at(4) > 600 && at(4) < 602, `raw answered at ${at(4)} ms: it waited 200 ms for its last two bytes`);
  assert.ok(at(5) > 1300 && at(5) < 1302, `wait answered at ${at(5)} ms, as "go" came`);
  // "add 7\n": the second parseInt passes over the line end, then waits its 500 ms for a digit
  // (counted in millis(), so to within its millisecond).
  assert.ok(at(6) > 2499 && at(6) < 2502, `sum 7 at ${at(6)} ms`);
  // find() reads until the time-out passes with no byte: 500 ms after the last one.
  assert.ok(at(8) > 4499 && at(8) < 4502, `gave up at ${at(8)} ms`);
});

test('string_basics: building, searching and changing Strings, then one that outgrows the heap becomes invalid and the sketch goes on', () => {
  const { host } = runWithTerminal('string_basics', { last: /usable again\r\n$/ });
  const lines = host.text.split('\r\n');
  assert.deepEqual(lines.slice(0, 7), [
    'Hello, XIAO', '11', '7', 'XIAO', 'HELLO, RP2040', '42 is 2a in hex and 2.500 a float', 'sum 49',
  ]);
  const grew = Number(/^grew to (\d+) characters, then became invalid$/.exec(lines[7])?.[1]);
  assert.ok(grew >= 32768 && (grew & (grew - 1)) === 0, lines[7]);
  assert.equal(lines[8], 'usable again');
});

test('random_dice: the same rolls at every start until seeded, seeded rolls that follow the knob, all within range', () => {
  const runs = [1000, 1000, 3000].map((knob) => runWithTerminal('random_dice', { knob, last: /percent:.*\r\n$/ }).host.text.split('\r\n'));
  const [a, b, c] = runs;
  assert.deepEqual(a, b, 'the same knob, the same everything');
  assert.equal(a[0], c[0], 'unseeded: the same at every start');
  assert.notEqual(a[1], c[1], 'seeded from another knob position: other rolls');
  for (const lines of runs) {
    for (const line of lines.slice(0, 2)) {
      const dice = line.split(' ').slice(1).flatMap((roll) => roll.split('+').map(Number));
      assert.equal(dice.length, 20);
      for (const d of dice) assert.ok(Number.isInteger(d) && d >= 1 && d <= 6, line);
    }
    const percent = lines[2].split(' ').slice(1).map(Number);
    assert.equal(percent.length, 10);
    for (const p of percent) assert.ok(Number.isInteger(p) && p >= 0 && p < 100, lines[2]);
  }
});

test('helpers: constrain, map, min, max, abs, sq, the bit and byte helpers, program memory and character tests', () => {
  const { host } = runWithTerminal('helpers', { last: /adsap\r\n$/ });
  assert.deepEqual(host.text.split('\r\n').slice(0, -1), [
    '255', '50', '-4', '3', '7', '144', '1001', '1', '1', '16', '1234', '12', '34', '9', 'two',
    'kept in flash, printed as it is', 'adsap',
  ]);
});
