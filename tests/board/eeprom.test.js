// EEPROM on the virtual board: commits into the flash chip model (erase, pages, header last),
// power cuts at every moment of a commit, the header's edge cases, USB and the millisecond tick
// served through a commit, and the restart_counter example across power cycles; each with the
// flash at its datasheet's typical times and at its maximum ones (a 400 ms sector erase).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { imagePath, MS, whenChanged } from './helpers.js';
import { linesWithTimes, TEST_ID } from './usb_helpers.js';
import { VirtualBoard } from '../../sim/board.js';
import { findSymbol, readSymbols } from '../../sim/symbols.js';
import { setupPacket, UsbHost } from '../../sim/hosts/usb-host.js';
import {
  flashChipOf, flashTimes, CMD_SECTOR_ERASE, CMD_PAGE_PROGRAM, CMD_WRITE_ENABLE,
} from '../../sim/chip/flash-chip.js';

const ERASED = 0x100, MIXED = 0x200; // as eeprom_probe reports what it found
const LENGTH = 4080;
const SECTOR0 = 0x1fe000, SECTOR1 = 0x1ff000; // the last two sectors of the 2 MB flash
const TIMINGS = ['typical', 'maximum']; // the flash's erase and program times

// The longest a commit keeps the flash busy at these times: the erase and 17 pages.
const busySpan = (timing) => flashTimes(timing).sectorEraseNs + 17 * flashTimes(timing).pageProgramNs;
// Long enough for a start (6 ms to the commit) and a whole commit, with room to spare.
const commitWindow = (timing) => 50 * MS + 1.5 * busySpan(timing);

// A board started from the image, or from a flash left by an earlier board.
function start(name, flash = null, timing = 'typical') {
  const options = { elfPath: imagePath(name, 'elf'), flashTimes: timing };
  const board = flash ? new VirtualBoard({ flash }, options) : VirtualBoard.fromFile(imagePath(name), options);
  flashChipOf(board).uniqueId = [...TEST_ID];
  return board;
}

const probeSymbols = () => readSymbols(imagePath('eeprom_probe', 'elf'));
function probe(board, symbols = probeSymbols()) {
  // Read straight from SRAM: the runs below ask after every instruction.
  const sram = board.mcu.sramView;
  const word = (name, i = 0) => sram.getUint32(symbols.get(name).value + 4 * i - 0x20000000, true);
  return {
    word,
    // Runs until the probe has said what it found at start.
    found() {
      board.runUntil(board.ns + 50 * MS, () => word('edges', 7) === 1);
      assert.equal(word('edges', 7), 1, `the probe started (${board.halted})`);
      return word('found');
    },
    // Runs until one more commit has returned (true or false), within `window` ns.
    committed(window) {
      const before = word('commits') + word('failedCommits');
      board.runUntil(board.ns + window, () => word('commits') + word('failedCommits') > before);
    },
  };
}

// The erases and page programs the flash took, as { kind, address, start, end } (BUSY from, to).
function flashOps(board, fromNs = 0) {
  return flashChipOf(board).commands
    .filter((c) => (c.command === CMD_SECTOR_ERASE || c.command === CMD_PAGE_PROGRAM) && !c.ignored && c.ns >= fromNs)
    .map((c) => ({
      kind: c.command === CMD_SECTOR_ERASE ? 'erase' : 'program', address: c.address, start: c.busyNs[0],
      end: c.busyNs[1], masked: c.masked,
    }));
}

// A stop for board.runUntil: the flash has begun an erase or a program.
const untilFlashOp = (board) => whenChanged(() => flashChipOf(board).commands.length, () => flashOps(board).length > 0);

// Each erase and program kept the flash busy for its time at these flash times.
function assertBusyTimes(ops, timing) {
  const { sectorEraseNs, pageProgramNs } = flashTimes(timing);
  const times = ops.map((o) => Math.round(o.end - o.start));
  assert.deepEqual(times, ops.map((o) => (o.kind === 'erase' ? sectorEraseNs : pageProgramNs)), `busy times at the ${timing} flash times`);
}

// A fresh board's first commit (generation 1 into the first sector), and the flash it leaves.
function firstGeneration(timing) {
  const board = start('eeprom_probe', null, timing);
  const p = probe(board);
  assert.equal(p.found(), ERASED);
  p.committed(commitWindow(timing));
  assert.equal(board.halted, null);
  assert.equal(p.word('commits'), 1, `commits that returned true (${p.word('failedCommits')} returned false)`);
  return board.powerCut();
}

for (const timing of TIMINGS) test(`eeprom_probe (${timing} flash times): a commit erases the sector the current copy is not in, programs the contents page by page and the header page last, each after a write enable`, () => {
  const flash1 = firstGeneration(timing);
  const board = start('eeprom_probe', flash1, timing);
  const p = probe(board);
  assert.equal(p.found(), 1);
  p.committed(commitWindow(timing));
  assert.equal(board.halted, null);
  assert.equal(p.word('commits'), 1);
  const ops = flashOps(board);
  const pages = Array.from({ length: 16 }, (_, i) => SECTOR1 + 256 * i);
  assert.deepEqual(ops.map((o) => [o.kind, o.address]), [
    ['erase', SECTOR1], ...pages.map((a) => ['program', a]), ['program', SECTOR1 + 0xf00],
  ]);
  // Each one kept the flash busy for its time here, was waited out (BUSY) before the next, and
  // was sent with interrupts on.
  assertBusyTimes(ops, timing);
  for (let i = 1; i < ops.length; i++) assert.ok(ops[i].start >= ops[i - 1].end, `op ${i} started while busy`);
  assert.ok(ops.every((o) => !o.masked), 'interrupts stay on');
  // Every erase and program came after its own write enable, and nothing was ignored.
  const cmds = flashChipOf(board).commands.filter((c) => c.ns >= ops[0].start - 1 * MS);
  for (const [i, c] of cmds.entries()) {
    if (c.command === CMD_SECTOR_ERASE || c.command === CMD_PAGE_PROGRAM) assert.equal(cmds[i - 1].command, CMD_WRITE_ENABLE);
  }
  assert.deepEqual(flashChipOf(board).commands.filter((c) => c.ignored), []);
  // flash_exit_xip leaves clk_sys / 6 (33 MHz); the core's own 25 MHz for commands is put back.
  assert.deepEqual(cmds.filter((c) => c.sckHz > 25e6).map((c) => `${c.command.toString(16)}h at ${c.sckHz / 1e6} MHz`), []);
  // The new copy is there whole, and the old one untouched.
  const flash2 = board.powerCut();
  assert.deepEqual(flash2.subarray(SECTOR0, SECTOR0 + 4096), flash1.subarray(SECTOR0, SECTOR0 + 4096));
  assert.equal(probe(start('eeprom_probe', flash2, timing)).found(), 2);
});

// Where the power is cut in each step of a commit (the erase, contents page i of 1..last, the
// header page): at the typical times every step at many moments, after each, and before and
// after the flash work; at the maximum ones (each run up to ~0.5 s longer) one moment of each
// kind of step from the erase's start to the commit's end: early and late in the erase (late is
// long past the typical erase's end), one contents page standing for all, the header page, and
// after it.
const CUT_PLAN = {
  typical: {
    step: (kind, i, last) => ({
      inside: kind === 'erase' ? [0.001, 0.25, 0.5, 0.75, 0.999] : kind === 'header' || i === 1 || i === last ? [0.01, 0.5, 0.99] : [0.5],
      after: true,
    }),
    outside: true,
  },
  maximum: {
    step: (kind, i) => ({ inside: kind === 'erase' ? [0.1, 0.999] : kind === 'header' || i === 8 ? [0.5] : [], after: kind === 'header' }),
    outside: false,
  },
};
for (const timing of TIMINGS) test(`eeprom_probe (${timing} flash times): a power cut anywhere in a commit leaves the old contents or the new ones, whole, and the next commit succeeds`, () => {
  const symbols = probeSymbols();
  const flash1 = firstGeneration(timing);
  // A run to see when each step of the commit of generation 2 comes.
  const ref = start('eeprom_probe', flash1, timing);
  probe(ref, symbols).committed(commitWindow(timing));
  const ops = flashOps(ref);
  const exitXip = ref.romCalls.find((c) => c.name === 'flash_exit_xip').ns;
  const flush = ref.romCalls.find((c) => c.name === 'flash_flush_cache').ns;
  const header = ops.at(-1);
  assertBusyTimes(ops, timing); // so the cuts below fall across the longer erase and pages too
  const { step, outside } = CUT_PLAN[timing];
  const cuts = outside ? [{ ns: exitXip + 100, what: 'after flash_exit_xip' }] : [];
  for (const [i, op] of ops.entries()) {
    const kind = op.kind === 'erase' ? 'erase' : op === header ? 'header' : 'page';
    const name = { erase: 'the erase', header: 'the header page', page: `page ${i}` }[kind];
    const plan = step(kind, i, ops.length - 2);
    for (const f of plan.inside) cuts.push({ ns: op.start + f * (op.end - op.start), what: `${name} at ${f * 100}%`, op });
    const next = ops[i + 1]?.start ?? flush;
    if (plan.after) cuts.push({ ns: (op.end + next) / 2, what: `after ${name}` });
  }
  if (outside) cuts.push({ ns: flush + 1000, what: 'after flash_flush_cache' });
  // One run through the commit again, and at each cut the flash a cut there would leave.
  const run = start('eeprom_probe', flash1, timing);
  for (const cut of cuts.sort((a, b) => a.ns - b.ns)) {
    run.runUntil(cut.ns);
    assert.equal(run.halted, null, cut.what);
    // A cut meant inside an erase or a program lands while the flash is doing that one.
    if (cut.op) {
      const busy = flashChipOf(run).busy(run.ns) ? flashChipOf(run).operation : null;
      assert.deepEqual(busy && [busy.kind, busy.address], [cut.op.kind, cut.op.address], `cut ${cut.what}: what the flash was doing`);
    }
    const left = flashChipOf(run).leftByCutAt(run.ns);
    const after = start('eeprom_probe', left, timing);
    const p = probe(after, symbols);
    const found = p.found();
    const expected = cut.ns < header.start ? [1] : cut.ns >= header.end ? [2] : [1, 2];
    assert.ok(expected.includes(found), `cut ${cut.what}: found ${found === MIXED ? 'a mix' : found === ERASED ? 'nothing' : `generation ${found}`}, expected ${expected.join(' or ')}`);
    // The board goes on: its own commit (over a half-erased or half-programmed sector) succeeds.
    p.committed(commitWindow(timing));
    assert.equal(p.word('commits'), 1, `the commit after the cut ${cut.what}`);
    assert.equal(p.word('failedCommits'), 0);
  }
  assert.ok(cuts.length >= { typical: 40, maximum: 5 }[timing], `${cuts.length} cut points`);
});

for (const timing of TIMINGS) test(`eeprom_probe (${timing} flash times): a power cut while erasing the sector of an older copy: the newest whole copy wins over a torn one`, () => {
  // Generations 1 (first sector) and 2 (second); the commit of 3 erases the first sector, whose
  // header outlives the start of its erase.
  const flash1 = firstGeneration(timing);
  const second = start('eeprom_probe', flash1, timing);
  probe(second).committed(commitWindow(timing));
  const flash2 = second.powerCut();
  const ref = start('eeprom_probe', flash2, timing);
  ref.runUntil(20 * MS, untilFlashOp(ref));
  const [erase] = flashOps(ref);
  assert.equal(erase.address, SECTOR0);
  assertBusyTimes([erase], timing);
  // At the maximum times one cut stands for the three, long past the typical erase's end.
  for (const f of timing === 'typical' ? [0.1, 0.5, 0.9] : [0.9]) {
    const board = start('eeprom_probe', flash2, timing);
    board.runUntil(erase.start + f * (erase.end - erase.start));
    const left = board.powerCut();
    assert.ok(left[SECTOR0] === 0xff && left[SECTOR0 + 4095] !== 0xff, 'torn: contents erased, the old header still there');
    assert.equal(probe(start('eeprom_probe', left, timing)).found(), 2, `cut at ${f * 100}% of the erase`);
  }
});

// Nothing here waits on the flash: the typical times stand for both.
test('eeprom_probe: past length() and a commit with nothing changed behave as EEPROM.h states, and nothing is sent to the flash for them', () => {
  const board = start('eeprom_probe', firstGeneration('typical'));
  const p = probe(board);
  p.found();
  const edges = Array.from({ length: 7 }, (_, i) => p.word('edges', i));
  assert.deepEqual(edges, [
    0, // length() before begin()
    0, // commit() before begin(): false
    0, // read(length()) and read(-1): 0
    0, // ... still 0 after write() and EEPROM[] = past the end
    0, // begin(0), begin(EEPROM_MAX_LENGTH + 1): both refused
    LENGTH, // length() unchanged by the refused begin()s
    1, // commit() with nothing changed: true
  ]);
  // Up to here (the unchanged commit included) the flash saw nothing but the unique ID read.
  assert.deepEqual(flashChipOf(board).commands.map((c) => c.command), [0x4b]);
  assert.deepEqual(board.romCalls, []);
});

for (const timing of TIMINGS) test(`eeprom_probe (${timing} flash times): through a commit, USB requests are answered as fast as before and the millisecond tick keeps counting`, () => {
  const board = start('eeprom_probe', null, timing);
  const host = board.attach(new UsbHost());
  const p = probe(board);
  const gMs = findSymbol(readSymbols(imagePath('eeprom_probe', 'elf')), 'g_ms').value;
  host.connect();
  host.openPort();
  const request = setupPacket(0x80, 6, 0x0100, 0, 18); // GET_DESCRIPTOR (device)
  for (let i = 0; i < 3; i++) assert.equal(host.transfer(request).result, 'ok');
  const idle = Math.max(...host.answerTimes().slice(-3).map((a) => a.ns));
  const commitsBefore = p.word('commits');
  host.write('c');
  const chip = flashChipOf(board);
  board.runUntil(board.ns + 10 * MS, () => chip.operation?.kind === 'erase');
  const erase = chip.operation;
  assert.ok(erase, 'the commit began');
  assert.equal(Math.round(erase.endNs - erase.startNs), flashTimes(timing).sectorEraseNs);
  const during = [];
  const ticks = [];
  // Requests and tick checks at odd moments all through the erase: 1.37 ms apart in a 45 ms one,
  // nine times that in a 400 ms one.
  const step = 1.37 * MS * Math.round((erase.endNs - erase.startNs) / flashTimes('typical').sectorEraseNs);
  while (board.ns + 2 * MS < erase.endNs) {
    const answers = host.answerTimes().length;
    assert.equal(host.transfer(request).result, 'ok');
    during.push(...host.answerTimes().slice(answers).map((a) => a.ns));
    board.runFor(step);
    ticks.push({ ms: board.mcu.readUint32(gMs), counterMs: Math.floor(board.ns / 1e6) });
    assert.ok(chip.busy() || board.ns >= erase.endNs);
  }
  assert.ok(during.length >= 20, `${during.length} answers during the erase`);
  assert.ok(Math.max(...during) <= idle + 5e3, `answers ${Math.max(...during) / 1e3} us during the erase, ${idle / 1e3} us before`);
  for (const t of ticks) assert.equal(t.ms, t.counterMs, 'millis() follows the counter through the erase');
  board.runUntil(board.ns + commitWindow(timing), () => p.word('commits') > commitsBefore);
  assert.equal(p.word('commits'), commitsBefore + 1);
  // millis() on both sides of the commit is the counter's millisecond (micros() read next to it,
  // the simulated time), and the commit spanned the flash's whole busy time.
  const ops = flashOps(board, erase.startNs);
  const [startUs, endUs] = [p.word('commitStartUs'), p.word('commitEndUs')];
  assert.equal(p.word('commitStartMs'), Math.floor(startUs / 1000));
  assert.equal(p.word('commitEndMs'), Math.floor(endUs / 1000));
  assert.ok(Math.abs(endUs - board.ns / 1000) < 10, `micros() ${endUs} at ${board.ns / 1000} us`);
  assert.ok(endUs - startUs >= (ops.at(-1).end - ops[0].start) / 1000, 'the commit waited out the flash');
  assert.equal(board.halted, null);
  assert.deepEqual(host.faults, []);
});

for (const timing of TIMINGS) test(`restart_counter (${timing} flash times): the count goes 1, 2, 3, ... across power cycles, and a cut in the middle of a commit loses only that start`, () => {
  let flash = null;
  const counts = [];
  const powerCycle = () => {
    const board = start('restart_counter', flash, timing);
    const host = board.attach(new UsbHost());
    host.connect();
    host.openPort();
    board.runUntil(board.ns + 1500 * MS);
    assert.equal(board.halted, null);
    counts.push(linesWithTimes(host).at(-1)?.text);
    flash = board.powerCut();
  };
  for (let i = 0; i < 3; i++) powerCycle();
  // The fourth start is cut halfway through the erase of its commit: its count never lands.
  const ref = start('restart_counter', flash, timing);
  ref.runUntil(150 * MS, untilFlashOp(ref));
  const [erase] = flashOps(ref);
  assertBusyTimes([erase], timing);
  const cut = start('restart_counter', flash, timing);
  cut.runUntil((erase.start + erase.end) / 2);
  flash = cut.powerCut();
  for (let i = 0; i < 2; i++) powerCycle();
  assert.deepEqual(counts, ['starts: 1\r\n', 'starts: 2\r\n', 'starts: 3\r\n', 'starts: 4\r\n', 'starts: 5\r\n']);
});
