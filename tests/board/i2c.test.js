// Wire on the virtual board: the i2c_eeprom example against a 24C02 on D4/D5, and the i2c_probe
// image's outcomes (a missing device, a refused byte, a bus held low), each device holding the
// firmware to the I2C-bus timing it is rated for.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { MS } from './helpers.js';
import { bootWithUsb, linesWithTimes } from './usb_helpers.js';
import { Eeprom24c02, EEPROM_WRITE_CYCLE_NS, RefusingTarget } from '../../sim/i2c-devices.js';
import { SignalSource } from '../../sim/signal-source.js';

const SDA = 6;
const SCL = 7;

function run(image, { ms, rated = 400000, refusing = false, setup = () => {} }) {
  const { board, host } = bootWithUsb(image);
  host.connect();
  host.openPort();
  const eeprom = board.attach(new Eeprom24c02({ ratedHz: rated }));
  const refuser = refusing ? board.attach(new RefusingTarget({ address: 0x3c, pullUps: false })) : null;
  const rises = [];
  board.pads.levelListeners.push((pin, level, ns) => {
    if (pin === SCL && level) rises.push(ns);
  });
  setup(board, eeprom);
  board.runUntil(ms * MS);
  assert.equal(board.halted, null);
  return { board, eeprom, refuser, rises, lines: linesWithTimes(host) };
}

test('i2c_eeprom: each round\'s eight bytes go into one page of the 24C02 and read back, its write cycle polled out', () => {
  const { board, eeprom, lines } = run('i2c_eeprom', { ms: 3500 });
  const text = lines.map((l) => l.text);
  // Rounds 1..3 (round 0 ran before the port was open).
  for (const round of [1, 2, 3]) {
    const bytes = Array.from({ length: 8 }, (_, i) => round * 8 + i);
    assert.ok(text.includes(`read: ${bytes.map((b) => b.toString(16).toUpperCase()).join(' ')} ok\r\n`), `round ${round}: ${text}`);
    const write = eeprom.writes.find((w) => w.bytes[0] === round * 8);
    assert.deepEqual(write && { address: write.address, bytes: write.bytes }, { address: 0x10, bytes });
    // The polls: the part refused its address until its write cycle was over, then answered.
    const after = eeprom.transactions.filter((t) => t.ns > write.ns && t.ns < write.ns + 20 * MS);
    const answered = after.findIndex((t) => t.acked);
    assert.ok(answered > 1, `round ${round}: ${answered} refused polls`);
    assert.ok(after.slice(0, answered).every((t) => !t.acked && t.ns < write.ns + EEPROM_WRITE_CYCLE_NS));
    assert.ok(after[answered].ns >= write.ns + EEPROM_WRITE_CYCLE_NS);
    assert.ok(after[answered].ns < write.ns + EEPROM_WRITE_CYCLE_NS + 0.2 * MS, 'polled without long gaps');
  }
  assert.deepEqual([...eeprom.memory.subarray(0x10, 0x18)], [24, 25, 26, 27, 28, 29, 30, 31]);
  assert.equal(text.filter((t) => t === 'devices: 0x50\r\n').length, 3, 'the scan finds the EEPROM and nothing else');
  assert.deepEqual(eeprom.violations, []);
  assert.deepEqual(board.pads.conflicts, []);
  assert.deepEqual(board.resets.heldAccesses, [], 'no register touched while the block is held in reset');
});

test('i2c_eeprom: SCL runs at the rate asked and never faster, 100 kHz and 400 kHz', () => {
  const { eeprom, rises } = run('i2c_eeprom', { ms: 3500 });
  for (const [round, hz] of [[1, 400000], [2, 100000], [3, 400000]]) {
    // The page write: address, cell and eight bytes, clocked back to back.
    const write = eeprom.writes.find((w) => w.bytes[0] === round * 8);
    const start = eeprom.transactions.filter((t) => t.ns < write.ns && !t.read && t.acked).at(-1).startNs;
    const periods = [];
    const inWrite = rises.filter((ns) => ns > start && ns < write.ns);
    for (let i = 1; i < inWrite.length; i++) periods.push(inWrite[i] - inWrite[i - 1]);
    // Nine clocks a byte, and the STOP's rise one period after the last.
    assert.equal(periods.length, 10 * 9, `${hz} Hz: every clock of the ten bytes`);
    const period = 1e9 / hz;
    // The counts come to a whole number of 5 ns clk_sys cycles: the period is the asked one.
    for (const p of periods) assert.ok(p >= period - 1e-6 && p <= period + 5, `${hz} Hz: a period of ${p} ns`);
  }
  assert.deepEqual(eeprom.violations, []);
});

test('the 24C02 model notices a bus clocked beyond the part\'s rating', () => {
  // The same example on a part rated for 100 kHz only: its 400 kHz rounds break tLOW, tHIGH and fSCL.
  const { eeprom } = run('i2c_eeprom', { ms: 1500, rated: 100000 });
  const what = new Set(eeprom.violations.map((v) => v.what));
  for (const w of ['SCL low shorter than tLOW', 'SCL high shorter than tHIGH', 'SCL faster than the part is rated for']) assert.ok(what.has(w), w);
  assert.ok(eeprom.violations.every((v) => v.ns > 1000 * MS && v.ns < 1100 * MS), 'only in the 400 kHz round');
});

// The probe's lines as { what, status, us, ns }.
function outcomes(lines) {
  return lines.map((l) => {
    const [what, status, us] = l.text.trim().split(' ');
    return { what, status: Number(status), us: Number(us), ns: l.ns };
  });
}
// Each transfer's status when all is well (readback: the count read).
const NORMAL = { missing: 2, refused: 3, write: 0, point: 0, readback: 1 };
const timedOut = (o) => (o.what.startsWith('readback') ? o.status === 0 : o.status === 5);

test('i2c_probe: a missing device answers 2, a refused byte 3, and the EEPROM takes its byte and gives it back', () => {
  const { board, eeprom, refuser, lines } = run('i2c_probe', { ms: 600, refusing: true });
  const seen = outcomes(lines).filter((o) => o.what in NORMAL || o.what === 'readback-differs');
  assert.ok(seen.length >= 30, `${seen.length} outcomes`);
  for (const o of seen) assert.equal(o.status, NORMAL[o.what], `${o.what}: ${o.status}`);
  // The refused byte ended the transfer: nothing was sent after it.
  assert.ok(refuser.transactions.length >= 8);
  for (const t of refuser.transactions) assert.deepEqual(t.bytes, [1, 2]);
  assert.ok(eeprom.writes.length >= 8);
  assert.deepEqual([...eeprom.violations, ...refuser.violations], []);
  assert.deepEqual(board.pads.conflicts, []);
});

// A device holds SCL low for `holdMs` from the first SCL edge `when` picks (or for ever).
function holdScl(when, holdMs) {
  return (board, eeprom) => {
    const holder = board.attach(new SignalSource(SCL));
    const held = { fromNs: null, untilNs: null, sdaAtRelease: null };
    board.pads.levelListeners.push((pin, level, ns) => {
      if (held.fromNs !== null) {
        if (pin === SCL && level && ns >= held.untilNs && held.sdaAtRelease === null) held.sdaAtRelease = board.pads.levels[SDA];
        return;
      }
      if (!when(pin, level, eeprom, board)) return;
      held.fromNs = ns;
      held.untilNs = holdMs === Infinity ? Infinity : ns + holdMs * MS;
      holder.at(ns, 0);
      if (holdMs !== Infinity) holder.at(held.untilNs, null);
    });
    board.held = held;
  };
}

const CASES = [
  {
    name: 'SCL held from an idle bus (just after a STOP)',
    when: (pin, level, eeprom, board) => pin === SDA && level && board.pads.levels[SCL] && board.ns > 200 * MS,
    holdMs: 120,
  },
  {
    name: 'SCL held in the middle of a byte written to the EEPROM',
    when: (pin, level, eeprom) => pin === SCL && !level && eeprom.state === 'write' && eeprom.bits === 3 && eeprom.current?.bytes.length === 1,
    holdMs: 60,
  },
  {
    // The EEPROM is left driving SDA low when SCL comes free: only clocking it out frees the bus.
    name: 'SCL held while the EEPROM sends a 0, leaving SDA low',
    when: (pin, level, eeprom) => pin === SCL && !level && eeprom.state === 'read' && eeprom.driving && eeprom.bits === 2,
    holdMs: 30,
    sdaLowAfter: true,
  },
];

for (const c of CASES) {
  test(`i2c_probe: ${c.name}: the transfer ends in 5 within the 25 ms time-out, and the next ones work`, () => {
    const { board, eeprom, lines } = run('i2c_probe', { ms: 900, refusing: true, setup: holdScl(c.when, c.holdMs) });
    const { held } = board;
    assert.ok(held.fromNs !== null, 'the hold happened');
    if (c.sdaLowAfter) assert.equal(held.sdaAtRelease, 0, 'SDA was still low when SCL came free');
    const seen = outcomes(lines);
    const late = seen.filter(timedOut);
    assert.ok(late.length >= 1);
    for (const o of late) {
      // A time-out counts from the last progress; aborting and resetting the block take < 1 ms.
      assert.ok(o.us >= 25000 && o.us < 26000, `${o.what}: 5 after ${o.us} us`);
      assert.ok(o.ns - o.us * 1e3 < held.untilNs, `${o.what}: a 5 only for a transfer begun while SCL was held`);
    }
    assert.ok(seen.some((o) => o.what === 'timed' && o.ns > held.fromNs), 'getWireTimeoutFlag told');
    const after = seen.filter((o) => o.what in NORMAL && o.ns - o.us * 1e3 > held.untilNs);
    assert.ok(after.length >= 8, `${after.length} transfers after the hold`);
    for (const o of after) assert.equal(o.status, NORMAL[o.what], `after the hold, ${o.what}: ${o.status}`);
    assert.equal(board.pads.levels[SDA], 1);
    assert.deepEqual(eeprom.violations, []);
    assert.deepEqual(board.pads.conflicts, []);
  });
}

test('i2c_probe: SCL held for ever: every transfer ends in 5 after its time-out, round after round', () => {
  const { board, lines } = run('i2c_probe', { ms: 1200, setup: holdScl((pin, level, e, b) => pin === SDA && level && b.pads.levels[SCL] && b.ns > 200 * MS, Infinity) });
  const seen = outcomes(lines).filter((o) => o.ns > board.held.fromNs + 30 * MS && o.what !== 'timed');
  assert.ok(seen.length >= 12, `${seen.length} transfers while held`);
  for (const o of seen) {
    assert.ok(timedOut(o), `${o.what}: ${o.status}`);
    assert.ok(o.us >= 25000 && o.us < 26000, `${o.what}: ${o.us} us`);
  }
});
