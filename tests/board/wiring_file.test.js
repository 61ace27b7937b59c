// The wiring file (parts.json) checker, without a board: what a good file resolves to, and a
// table of bad files, each refused with one line naming the part and the field.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { CATALOG } from '../../sim/parts/catalog.js';
import { checkWiring, WiringError } from '../../sim/parts/wiring.js';
import { readWiring } from '../../sim/parts/wiring-file.js';
import { boardPins } from '../../sim/parts/board-pins.js';
import { partsTable } from '../../sim/parts/parts-table.js';
import { ROOT } from './helpers.js';

const check = (parts) => checkWiring({ parts }, { catalog: CATALOG });

test('a good wiring file: labels and numbers resolved to GPIOs, bus parts on Wire\'s pins, defaults filled in', () => {
  const entries = check([
    { type: 'button', id: 'go', pin: 'D1' },
    { type: 'button', id: 'stop', pin: '28', to: '3v3', bounce_ms: 2 },
    { type: '24c02', id: 'rom', address: '0x51' },
    { type: '24c32', id: 'log', address: 0x50 },
    { type: 'pot', id: 'knob', pin: 'a3', value: '0x800' },
    { type: 'terminal', id: 'pc' },
    { type: 'ws2812', id: 'ring', pin: 26, count: 12 },
  ]);
  const by = Object.fromEntries(entries.map((e) => [e.id, { pins: e.pins, settings: e.settings }]));
  assert.deepEqual(by.go, { pins: { pin: 27 }, settings: { to: 'gnd', bounce_ms: 0 } });
  assert.deepEqual(by.stop, { pins: { pin: 28 }, settings: { to: '3v3', bounce_ms: 2 } });
  assert.deepEqual(by.rom.pins, { sda: 6, scl: 7 }, 'Wire\'s pins (D4, D5)');
  assert.equal(by.rom.settings.address, 0x51);
  assert.deepEqual(by.log.pins, { sda: 6, scl: 7 }, 'two I2C parts share the bus');
  assert.deepEqual(by.knob, { pins: { pin: 29 }, settings: { value: 2048 } });
  assert.deepEqual(by.pc.pins, { tx: 0, rx: 1 }, 'Serial1\'s pins');
  assert.equal(by.ring.settings.count, 12);
});

test('the board\'s labels come from its facts file, as the firmware has them', () => {
  const pins = boardPins();
  assert.deepEqual(
    ['D0', 'D1', 'D2', 'D3', 'D4', 'D5', 'D6', 'D7', 'D8', 'D9', 'D10', 'A0', 'A1', 'A2', 'A3'].map((l) => pins.labels[l]),
    [26, 27, 28, 29, 6, 7, 0, 1, 2, 4, 3, 26, 27, 28, 29]);
  assert.deepEqual({ wire: pins.wire, serial1: pins.serial1 }, { wire: { sda: 6, scl: 7 }, serial1: { tx: 0, rx: 1 } });
});

test('bad wiring files: each refused with one line naming the part and the field', () => {
  const cases = [
    [[{ type: 'relay', id: 'r', pin: 1 }], /^part 'r' \(number 1\): type: unknown type "relay"; the types: 24c02, .*button.*ws2812/],
    [[{ id: 'x', pin: 1 }], /^part 'x' \(number 1\): type: missing; the types: /],
    [[{ type: 'led', pin: 1 }], /^part number 1: id: missing/],
    [[{ type: 'led', id: 'a', pin: 1 }, { type: 'led', id: 'a', pin: 2 }], /^part 'a' \(number 2\): id: the same id as part number 1$/],
    [[{ type: 'led', id: 'a b', pin: 1 }], /^part 'a b' \(number 1\): id: "a b": an id takes letters/],
    [[{ type: 'led', id: 'a', pin: 1, colour: 'red' }], /^part 'a' \(number 1\): colour: unknown field for a led \(it takes pin, polarity\)$/],
    [[{ type: 'led', id: 'a' }], /^part 'a' \(number 1\): pin: missing: a led needs pin$/],
    [[{ type: 'led', id: 'a', pin: 'D11' }], /^part 'a' \(number 1\): pin: "D11" is neither a GPIO number nor a label/],
    [[{ type: 'led', id: 'a', pin: 5 }], /^part 'a' \(number 1\): pin: GPIO 5 is on no pad the board brings out/],
    [[{ type: 'led', id: 'a', pin: 'D1' }, { type: 'button', id: 'b', pin: 27 }], /^part 'b' \(number 2\): pin: GPIO 27 \(D1\/A1\) is already part 'a' \(number 1\)'s pin$/],
    [[{ type: 'hc-sr04', id: 'r', trig: 'D2', echo: 'D2' }], /^part 'r' \(number 1\): echo: GPIO 28 \(D2\/A2\) is already its trig$/],
    [[{ type: 'button', id: 'b', pin: 'D4' }, { type: '24c02', id: 'e' }], /^part 'e' \(number 2\): sda: GPIO 6 \(D4\) is already part 'b' \(number 1\)'s pin$/],
    [[{ type: '24c02', id: 'e' }, { type: '24c32', id: 'f' }], /^part 'f' \(number 2\): address: 0x50 is part 'e' \(number 1\)'s on the same bus/],
    [[{ type: '24c02', id: 'e', address: 0x60 }], /^part 'e' \(number 1\): address: 96 is out of range 80\.\.87$/],
    [[{ type: 'pot', id: 'k', pin: 'D4' }], /^part 'k' \(number 1\): pin: GPIO 6 is no analog input \(A0\.\.A3/],
    [[{ type: 'pot', id: 'k', pin: 'A0', value: 5000 }], /^part 'k' \(number 1\): value: 5000 is out of range 0\.\.4095$/],
    [[{ type: 'pot', id: 'k', pin: 'A0', value: 'half' }], /^part 'k' \(number 1\): value: "half" is not a number$/],
    [[{ type: 'ws2812', id: 'w', pin: 0, count: 2.5 }], /^part 'w' \(number 1\): count: 2\.5 is not a whole number$/],
    [[{ type: 'button', id: 'b', pin: 0, to: 'vcc' }], /^part 'b' \(number 1\): to: "vcc" is not one of "gnd", "3v3"$/],
    [['led'], /^part number 1: not an object$/],
  ];
  for (const [parts, message] of cases) {
    assert.throws(() => check(parts), (e) => e instanceof WiringError && message.test(e.message) && !e.message.includes('\n'), JSON.stringify(parts));
  }
  for (const [doc, message] of [[[], /holds no object/], [{ part: [] }, /unknown field 'part'/], [{ parts: {} }, /"parts" must be a list/]]) {
    assert.throws(() => checkWiring(doc, { catalog: CATALOG }), message);
  }
});

test('a file that is not JSON, or is missing, is named with the reason', () => {
  const dir = mkdtempSync(join(tmpdir(), 'wiring-'));
  writeFileSync(join(dir, 'parts.json'), '{ "parts": [ { "type": "led", } ] }');
  assert.throws(() => readWiring(join(dir, 'parts.json'), { catalog: CATALOG }), /parts\.json: not JSON \(/);
  assert.throws(() => readWiring(join(dir, 'none.json'), { catalog: CATALOG }), /none\.json: cannot read it \(ENOENT\)/);
  writeFileSync(join(dir, 'parts.json'), '{ "parts": [ { "type": "led", "id": "x", "pin": 40 } ] }');
  assert.throws(() => readWiring(join(dir, 'parts.json'), { catalog: CATALOG }), /parts\.json: part 'x' \(number 1\): pin: GPIO 40 is on no pad/);
});

test('the README\'s table of part types is the one the descriptors make', () => {
  const readme = readFileSync(join(ROOT, 'README.md'), 'utf8');
  const m = /<!-- parts table:[^\n]*-->\n([\s\S]*?)\n<!-- end of parts table -->/.exec(readme);
  assert.ok(m, 'the README has the table between its markers');
  assert.equal(m[1], partsTable(CATALOG), 'run node sim/parts/parts-table.js and put its table in the README');
});
