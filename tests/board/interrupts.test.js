// Pin interrupts on the virtual board: IO_BANK0's edge and level events from the pads, each of
// attachInterrupt's modes, detaching, what bad arguments attach, and the interrupt_counter
// example with a button on its pin.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { boot, imagePath, MS } from './helpers.js';
import { bootWithUsb, linesWithTimes } from './usb_helpers.js';
import { readSymbols } from '../../sim/symbols.js';
import { SignalSource } from '../../sim/parts/signal-source.js';

const US = 1e3;

// Pulses on a pad: high for `widthNs` every `everyNs`, `count` times from `fromNs`, low between.
function pulses(source, fromNs, count, widthNs = 200 * US, everyNs = 1 * MS) {
  for (let i = 0; i < count; i++) source.at(fromNs + i * everyNs, 1).at(fromNs + i * everyNs + widthNs, 0);
  return source;
}

test('irq_probe: each mode counts what it should, a handler may detach itself, and bad arguments attach nothing', () => {
  const board = boot('irq_probe');
  const symbols = readSymbols(imagePath('irq_probe', 'elf'));
  const word = (name, i = 0) => board.mcu.readUint32(symbols.get(name).value + 4 * i) >>> 0;
  const calls = () => Array.from({ length: 8 }, (_, i) => word('calls', i));
  const pins = Array.from({ length: 8 }, (_, pin) => board.attach(new SignalSource(pin, pin === 0 ? 1 : 0)));
  // An edge before setup attaches its handler is forgotten.
  pins[2].at(0.5 * MS, 1).at(0.6 * MS, 0);
  board.runUntil(20 * MS);
  assert.deepEqual(calls(), [0, 0, 0, 0, 0, 0, 0, 0]);

  pulses(pins[2], 20 * MS, 3); // RISING
  pulses(pins[3], 20 * MS, 2); // FALLING
  pulses(pins[4], 20 * MS, 2); // CHANGE
  pulses(pins[6], 20 * MS, 5); // CHANGE, detached by its third call
  pulses(pins[7], 20 * MS, 4); // an unknown mode: nothing attached
  pulses(pins[5], 20 * MS, 4); // no handler: nothing attached
  board.runUntil(40 * MS);
  assert.equal(board.halted, null);
  assert.deepEqual(calls(), [0, 0, 3, 2, 4, 0, 3, 0]);

  // LOW on GPIO 0 for 100 us: called again and again while the level lasts, and the sketch's
  // loop waits meanwhile; then nothing more.
  const loopsBefore = word('loops');
  pins[0].at(50 * MS, 0).at(50.1 * MS, 1);
  board.runUntil(50.1 * MS);
  const duringLow = word('calls', 0);
  assert.ok(duringLow > 50, `${duringLow} calls in 100 us`);
  assert.equal(word('loops'), loopsBefore + 10, 'loop ran once a ms up to the level, none during it');
  board.runUntil(60 * MS);
  assert.ok(word('calls', 0) - duringLow <= 1, 'no more once the level is gone');
  assert.ok(word('loops') > loopsBefore + 15, 'loop runs again');

  // HIGH on GPIO 1 likewise.
  pins[1].at(70 * MS, 1).at(70.1 * MS, 0);
  board.runUntil(80 * MS);
  const high = word('calls', 1);
  assert.ok(high > 50, `${high} calls in 100 us`);
  assert.deepEqual(calls().slice(2), [3, 2, 4, 0, 3, 0], 'the others untouched');
});

test('IO_BANK0 on the virtual board: edges latch in INTR until written 1, levels follow the pad, INTS is what is enabled or forced', () => {
  // A board whose firmware only sleeps (lamp_blink never touches these registers); the test
  // reads and writes IO_BANK0 over the bus as the core would.
  const board = boot('lamp_blink');
  board.runUntil(5 * MS);
  const IO = 0x40014000;
  const read = (off) => board.mcu.readUint32(IO + off) >>> 0;
  const write = (off, v) => board.mcu.writeUint32(IO + off, v);
  const INTR2 = 0xf8; // GPIO 16..23
  const INTE2 = 0x108;
  const INTF2 = 0x118;
  const INTS2 = 0x128;
  const bits = (pin, v) => ((v >>> ((pin % 8) * 4)) & 0xf);
  const source = board.attach(new SignalSource(20, 0));
  board.runFor(1 * US);
  assert.equal(bits(20, read(INTR2)), 0b0001, 'low: LEVEL_LOW only');
  source.at(board.ns + 1 * US, 1).at(board.ns + 2 * US, 0);
  board.runFor(5 * US);
  assert.equal(bits(20, read(INTR2)), 0b1101, 'after a pulse: both edges latched, LEVEL_LOW');
  write(INTR2, 0b1110 << 16); // 1s to GPIO 20's EDGE_HIGH, EDGE_LOW and read-only LEVEL_HIGH
  assert.equal(bits(20, read(INTR2)), 0b0001, 'edges cleared; a level bit ignores the write');
  write(INTE2, 0b1000 << 16);
  assert.equal(bits(20, read(INTS2)), 0);
  assert.equal(board.mcu.core.irqLines & (1 << 13), 0);
  source.at(board.ns + 1 * US, 1);
  board.runFor(5 * US);
  assert.equal(bits(20, read(INTS2)), 0b1000, 'enabled EDGE_HIGH');
  assert.ok(board.mcu.core.irqLines & (1 << 13), 'IO_IRQ_BANK0 raised');
  write(INTE2, 0);
  write(INTF2, 0b0001 << 16);
  assert.equal(bits(20, read(INTS2)), 0b0001, 'forced');
  write(INTF2, 0);
  assert.equal(board.mcu.core.irqLines & (1 << 13), 0);
  // GPIO 20's STATUS: IRQFROMPAD for what is raised to proc0.
  write(INTE2, 0b0010 << 16);
  assert.ok(read(8 * 20) & (1 << 24), 'STATUS.IRQFROMPAD');
  // The input buffer off (PADS_BANK0 IE): the interrupt logic sees 0, an edge low.
  write(INTR2, 0xf << 16);
  const pad = 0x4001c004 + 4 * 20;
  board.mcu.writeUint32(pad, board.mcu.readUint32(pad) & ~(1 << 6));
  assert.equal(bits(20, read(INTR2)), 0b0101);
});

test('interrupt_counter: every press of a button on D1 counts once, reported each second', () => {
  const { board, host } = bootWithUsb('interrupt_counter');
  host.connect();
  host.openPort();
  const button = board.attach(new SignalSource(27)); // D1, pulled up by the sketch
  const presses = [1200, 1300, 1450, 2500, 4100]; // ms
  for (const ms of presses) button.press(ms * MS, 40);
  board.runUntil(4600 * MS);
  assert.equal(board.halted, null);
  const lines = linesWithTimes(host).map((l) => l.text);
  assert.deepEqual(lines.slice(0, 4), ['presses: 0\r\n', 'presses: 3\r\n', 'presses: 4\r\n', 'presses: 4\r\n']);
  assert.equal(board.pads.levels[27], 1, 'released, the pull-up holds the pad high');
  assert.deepEqual(board.pads.conflicts, []);
});

test('SIO GPIO_IN follows each of what makes an input: the pad\'s level, PADS IE and IO_BANK0 INOVER, read after read', () => {
  const board = boot('lamp_blink');
  board.runUntil(5 * MS);
  const gpioIn = () => (board.mcu.readUint32(0xd0000004) >>> 20) & 1; // GPIO 20
  const pad = 0x4001c004 + 4 * 20;
  const ctrl = 0x40014004 + 8 * 20;
  const source = board.attach(new SignalSource(20, 0));
  board.runFor(1 * US);
  assert.deepEqual([gpioIn(), gpioIn()], [0, 0], 'low');
  source.at(board.ns + 1 * US, 1);
  board.runFor(2 * US);
  assert.deepEqual([gpioIn(), gpioIn()], [1, 1], 'the pad driven high');
  board.mcu.writeUint32(pad, board.mcu.readUint32(pad) & ~(1 << 6));
  assert.equal(gpioIn(), 0, 'the input buffer off');
  board.mcu.writeUint32(pad, board.mcu.readUint32(pad) | (1 << 6));
  assert.equal(gpioIn(), 1, 'and on again');
  const funcsel = board.mcu.readUint32(ctrl) & 0x1f;
  for (const [inover, level] of [[1, 0], [2, 0], [3, 1], [0, 1]]) { // invert, low, high, as it is
    board.mcu.writeUint32(ctrl, funcsel | (inover << 16));
    assert.equal(gpioIn(), inover === 1 ? 0 : level, `INOVER ${inover}`);
  }
});

test('IO_BANK0 IRQOVER: a pin with nothing enabled raises IO_IRQ_BANK0 when inverted or forced high; forced low, an enabled one does not', () => {
  const board = boot('lamp_blink');
  board.runUntil(5 * MS);
  const ctrl = 0x40014004 + 8 * 20;
  const INTE2 = 0x40014000 + 0x108;
  const line = () => (board.mcu.core.irqLines & (1 << 13)) !== 0;
  const funcsel = board.mcu.readUint32(ctrl) & 0x1f;
  board.attach(new SignalSource(20, 0));
  board.runFor(1 * US);
  const cases = [
    // [IRQOVER, GPIO 20's LEVEL_LOW enabled, the line]
    [0, false, false], [1, false, true], [3, false, true], [2, false, false],
    [0, true, true], [1, true, false], [2, true, false], [3, true, true],
  ];
  for (const [over, enabled, raised] of cases) {
    board.mcu.writeUint32(INTE2, enabled ? 0b0001 << 16 : 0);
    board.mcu.writeUint32(ctrl, funcsel | (over << 28));
    assert.equal(line(), raised, `IRQOVER ${over}, ${enabled ? 'LEVEL_LOW enabled' : 'nothing enabled'}`);
  }
});
