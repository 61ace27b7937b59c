// Wire on the virtual board: the i2c_eeprom example against a 24C02 on D4/D5, and the i2c_probe
// image's outcomes (a missing device, a refused byte, a bus held low), each device holding the
// firmware to the I2C-bus timing it is rated for.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { MS } from './helpers.js';
import { bootWithUsb, linesWithTimes } from './usb_helpers.js';
import { Eeprom24c02, Eeprom24c32, EEPROM32_WRITE_CYCLE_NS, EEPROM_WRITE_CYCLE_NS, RefusingTarget } from '../../sim/parts/i2c-devices.js';
import { SignalSource } from '../../sim/parts/signal-source.js';
import { READ_STALLS } from '../../sim/chip/i2c.js';

const SDA = 6;
const SCL = 7;
const D0 = 26;

function run(image, { ms, rated = 400000, refusing = false, readStall, setup = () => {} }) {
  const { board, host } = bootWithUsb(image, { i2cReadStall: readStall });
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

for (const readStall of READ_STALLS) test(`i2c_eeprom: each round's eight bytes go into one page of the 24C02 and read back, its write cycle polled out (read stall: ${readStall})`, () => {
  const { board, eeprom, lines } = run('i2c_eeprom', { ms: 3500, readStall });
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
// Each transfer's status when all is well (readback, readback32: the count read).
const NORMAL = { missing: 2, refused: 3, write: 0, point: 0, readback: 1, left: 0, switch: 0, readback32: 32 };
// What the EEPROM holds where readback32 reads (the part's erased 0xFF would hide bytes lost).
const BLOCK = Array.from({ length: 32 }, (_, i) => (i * 37 + 5) & 0xff);
const fillBlock = (eeprom) => eeprom.memory.set(BLOCK, 0x40);
const timedOut = (o) => (o.what.startsWith('readback') ? o.status === 0 : o.status === 5);

test('i2c_probe: a missing device answers 2, a refused byte 3, and the EEPROM takes its byte and gives it back', () => {
  const { board, eeprom, refuser, lines } = run('i2c_probe', { ms: 700, refusing: true, setup: (b, e) => fillBlock(e) });
  const seen = outcomes(lines).filter((o) => o.what in NORMAL || o.what === 'readback-differs');
  assert.ok(seen.length >= 30, `${seen.length} outcomes`);
  for (const o of seen) assert.equal(o.status, NORMAL[o.what], `${o.what}: ${o.status}`);
  // The refused byte ended the transfer: nothing was sent after it.
  const refused = refuser.transactions.filter((t) => t.bytes[0] === 1);
  assert.ok(refused.length >= 8);
  for (const t of refused) assert.deepEqual(t.bytes, [1, 2]);
  assert.ok(eeprom.writes.length >= 8);
  assert.deepEqual([...eeprom.violations, ...refuser.violations], []);
  assert.deepEqual(board.pads.conflicts, []);
});

// STOPs on the bus: SDA rising while SCL is high.
function watchStops(board) {
  const stops = [];
  board.pads.levelListeners.push((pin, level, ns) => {
    if (pin === SDA && level && board.pads.levels[SCL]) stops.push(ns);
  });
  return stops;
}

test('i2c_probe: a transfer to another device after one left without its STOP reaches it, after a STOP', () => {
  let stops;
  const { eeprom, refuser, lines } = run('i2c_probe', { ms: 700, refusing: true, setup: (b) => { stops = watchStops(b); } });
  const seen = outcomes(lines);
  const switches = seen.filter((o) => o.what === 'switch');
  assert.ok(switches.length >= 8, `${switches.length} rounds`);
  for (const o of switches) assert.equal(o.status, 0, `switch: ${o.status} after ${o.us} us`);
  assert.ok(seen.filter((o) => o.what === 'left').every((o) => o.status === 0));
  // Each round's byte for 0x3C came in a transfer of its own, begun after a STOP that ended the
  // EEPROM's (its pointer set, the bus kept).
  const taken = refuser.transactions.filter((t) => t.bytes[0] === 7);
  assert.ok(taken.length >= switches.length);
  for (const t of taken) {
    assert.deepEqual(t.bytes, [7]);
    assert.ok(t.acked);
    const left = eeprom.transactions.filter((e) => !e.read && e.ns < t.ns).at(-1);
    assert.deepEqual(left.bytes, [0x40]);
    assert.ok(stops.some((ns) => ns > left.ns && ns < t.startNs), `a STOP between the EEPROM's transfer and 0x3C's, at ${t.startNs} ns`);
  }
  assert.deepEqual([...eeprom.violations, ...refuser.violations], []);
});

// D0 is driven low as the EEPROM sends the fourth byte of each 32-byte read: the image's handler
// then keeps the core for 2 ms, longer than the master takes for the FIFO's 16 commands.
function interruptLongReads(board, eeprom) {
  fillBlock(eeprom);
  const pin = board.attach(new SignalSource(D0));
  const hit = new Set();
  board.pads.levelListeners.push((p, level, ns) => {
    const t = eeprom.current;
    if (p !== SCL || level || eeprom.phase !== 'read' || !t?.read || t.bytes.length !== 4 || hit.has(t)) return;
    hit.add(t);
    pin.at(ns, 0).at(ns + 0.05 * MS, null);
  });
  board.interrupted = hit;
}

for (const readStall of READ_STALLS) {
  test(`i2c_probe: a 32-byte read held up 2 ms by an interrupt handler comes back whole (read stall: ${readStall})`, () => {
    const { board, eeprom, lines } = run('i2c_probe', { ms: 400, refusing: true, readStall, setup: interruptLongReads });
    const reads = lines.map((l) => l.text.trim().split(' ')).filter((f) => f[0] === 'readback32');
    assert.ok(reads.length >= 4, `${reads.length} rounds`);
    let calls = Number(reads[0][3]);
    for (const f of reads) {
      assert.equal(Number(f[1]), 32);
      assert.equal(Number(f[3]), calls++, 'the handler ran once in each read, before it was printed');
      assert.deepEqual(f.slice(4).map((h) => parseInt(h, 16)), BLOCK);
    }
    // Each interrupted read: the part sent all 32 bytes, every one acknowledged but the last.
    assert.ok(board.interrupted.size >= reads.length);
    for (const t of board.interrupted) assert.equal(t.bytes.length, 32);
    assert.deepEqual(eeprom.violations, []);
  });
}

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
    when: (pin, level, eeprom) => pin === SCL && !level && eeprom.phase === 'write' && eeprom.bits === 3 && eeprom.current?.bytes.length === 1,
    holdMs: 60,
  },
  {
    // The EEPROM is left driving SDA low when SCL comes free: only clocking it out frees the bus.
    name: 'SCL held while the EEPROM sends a 0, leaving SDA low',
    when: (pin, level, eeprom) => pin === SCL && !level && eeprom.phase === 'read' && eeprom.driving && eeprom.bits === 2,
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
    // The bus free once the transfer under way at the end (if any) is over.
    board.runFor(10 * MS, () => !board.i2c.blocks[1].active);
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

test('eeprom32_probe: a 24C32 takes its 12-bit word address as two bytes, wraps a write within its 32-byte page and a read at the end of its 4 KB, and answers no address for tWR', () => {
  const { board, host } = bootWithUsb('eeprom32_probe');
  host.connect();
  host.openPort();
  const eeprom = board.attach(new Eeprom24c32());
  board.runUntil(400 * MS);
  assert.equal(board.halted, null);
  const text = linesWithTimes(host).map((l) => l.text.trimEnd());
  const hex = (bytes) => bytes.map((b) => b.toString(16).toUpperCase()).join(' ');
  const first = Array.from({ length: 30 }, (_, i) => 0x10 + i);
  // 0xFFE and 0xFFF take A0 and A1; A2 and A3 wrap within the page to 0xFE0 and 0xFE1.
  const page = [0xa2, 0xa3, ...first.slice(0, 28), 0xa0, 0xa1];
  assert.deepEqual(eeprom.writes.map((w) => ({ address: w.address, bytes: w.bytes })), [
    { address: 0xfe2, bytes: first },
    { address: 0xffe, bytes: [0xa0, 0xa1, 0xa2, 0xa3] },
  ]);
  assert.deepEqual([...eeprom.memory.subarray(0xfe0)], page);
  assert.deepEqual([...eeprom.memory.subarray(0, 0xfe0)].filter((b) => b !== 0xff), [], 'nothing written elsewhere');
  assert.ok(text.includes(`read FE0: ${hex(page)}`), text.join('\n'));
  assert.ok(text.includes('read FFE: A0 A1 FF FF'), 'the read goes on from 0xFFF to 0x000');
  for (const w of eeprom.writes) {
    const polls = eeprom.transactions.filter((t) => t.ns > w.ns && t.ns < w.ns + 20 * MS);
    const answered = polls.findIndex((t) => t.acked);
    assert.ok(answered > 1 && polls.slice(0, answered).every((t) => t.ns < w.ns + EEPROM32_WRITE_CYCLE_NS));
    assert.ok(polls[answered].ns >= w.ns + EEPROM32_WRITE_CYCLE_NS && polls[answered].ns < w.ns + EEPROM32_WRITE_CYCLE_NS + 0.2 * MS);
  }
  assert.deepEqual(eeprom.violations, []);
});
