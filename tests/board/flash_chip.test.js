// The flash chip model's erase and program as the W25Q16JV does them (write enable, BUSY, page
// wrap, bits only cleared, commands ignored while busy), a power cut part-way through each, the
// XIP cache that keeps old lines until flushed, and execute-in-place refused while the flash
// cannot serve it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { boot, MS } from './helpers.js';
import {
  FlashChip, CMD_WRITE_ENABLE, CMD_WRITE_DISABLE, CMD_READ_STATUS, CMD_SECTOR_ERASE, CMD_PAGE_PROGRAM,
  SECTOR_ERASE_NS, PAGE_PROGRAM_NS, flashTimes,
} from '../../sim/chip/flash-chip.js';

// A chip on its own, with a clock the test moves; `timing` names its erase and program times.
function chipAt(timing = 'typical') {
  const clock = { ns: 0 };
  const chip = new FlashChip(undefined, { now: () => clock.ns, times: flashTimes(timing) });
  const send = (...bytes) => {
    chip.select(clock.ns);
    const out = bytes.map((b) => chip.transfer(b, 25e6));
    chip.deselect();
    return out;
  };
  const status = () => send(CMD_READ_STATUS, 0)[1];
  return { chip, clock, send, status };
}
const at = (a) => [(a >> 16) & 0xff, (a >> 8) & 0xff, a & 0xff];

// W25Q16JV AC electrical characteristics: tSE (4 KB) typ 45 ms, max 400 ms; tPP typ 0.4 ms, max 3 ms.
const DATASHEET_TIMES = [['typical', 45e6, 0.4e6], ['maximum', 400e6, 3e6]];

for (const [timing, eraseNs, programNs] of DATASHEET_TIMES) test(`flash chip (${timing} times): erase and program need a write enable, keep BUSY for their datasheet times, then clear WEL`, () => {
  const { chip, clock, send, status } = chipAt(timing);
  chip.memory.fill(0x5a, 0x3000, 0x4000);
  send(CMD_SECTOR_ERASE, ...at(0x3100));
  assert.equal(chip.commands.at(-1).ignored, 'no write enable');
  assert.equal(status(), 0);
  send(CMD_WRITE_ENABLE);
  assert.equal(status(), 0b10, 'WEL');
  send(CMD_WRITE_DISABLE);
  assert.equal(status(), 0);
  send(CMD_WRITE_ENABLE);
  send(CMD_SECTOR_ERASE, ...at(0x3100)); // any address in the sector
  assert.equal(status(), 0b11, 'BUSY and WEL');
  clock.ns = eraseNs - 1;
  assert.equal(status(), 0b11);
  clock.ns = eraseNs;
  assert.equal(status(), 0, 'done: WEL cleared');
  assert.ok(chip.memory.subarray(0x3000, 0x4000).every((b) => b === 0xff));
  assert.equal(chip.memory[0x2fff], 0xff);
  assert.equal(chip.memory[0x4000], 0xff);

  send(CMD_WRITE_ENABLE);
  send(CMD_PAGE_PROGRAM, ...at(0x3010), 0x12, 0x34);
  assert.equal(status(), 0b11);
  // While busy, everything but 05h is ignored.
  send(CMD_WRITE_ENABLE);
  send(CMD_SECTOR_ERASE, ...at(0x3000));
  assert.deepEqual(chip.commands.slice(-2).map((c) => c.ignored), ['busy', 'busy']);
  clock.ns += programNs;
  assert.equal(status(), 0);
  assert.deepEqual([...chip.memory.subarray(0x3010, 0x3012)], [0x12, 0x34]);
  // The status polls in a row are logged once, with their count.
  assert.ok(chip.commands.filter((c) => c.command === CMD_READ_STATUS).some((c) => c.polls >= 2));
});

test('flash chip: a page program wraps within its page, keeps the last 256 bytes sent, and only clears bits', () => {
  const { chip, clock, send, status } = chipAt();
  const program = (address, bytes) => {
    send(CMD_WRITE_ENABLE);
    send(CMD_PAGE_PROGRAM, ...at(address), ...bytes);
    clock.ns += PAGE_PROGRAM_NS;
    assert.equal(status(), 0);
  };
  program(0x10fa, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
  assert.deepEqual([...chip.memory.subarray(0x10fa, 0x1100)], [1, 2, 3, 4, 5, 6]);
  assert.deepEqual([...chip.memory.subarray(0x1000, 0x1004)], [7, 8, 9, 10], 'wrapped to the page start');
  assert.equal(chip.memory[0x1100], 0xff, 'the next page untouched');
  program(0x1200, Array.from({ length: 300 }, (_, i) => (i < 256 ? 0xaa : 0x55)));
  assert.equal(chip.memory[0x1200], 0x55, 'the first bytes overwritten by the last ones');
  assert.equal(chip.memory[0x122b], 0x55);
  assert.equal(chip.memory[0x122c], 0xaa);
  program(0x1300, [0x0f]);
  program(0x1300, [0xf0]);
  assert.equal(chip.memory[0x1300], 0x00, 'programming never sets a bit');
});

test('flash chip: a power cut leaves an erase or a program as far as its elapsed time got it, as foreseen while it runs', () => {
  for (const fraction of [0, 0.25, 0.5, 0.999]) {
    const { chip, clock, send } = chipAt();
    chip.memory.fill(0, 0x5000, 0x6000);
    send(CMD_WRITE_ENABLE);
    send(CMD_SECTOR_ERASE, ...at(0x5000));
    clock.ns = fraction * SECTOR_ERASE_NS;
    // What a cut would leave, asked while the chip goes on: the same bytes, and the erase
    // still under way.
    const foreseen = chip.leftByCutAt();
    assert.equal(chip.busy(), true, 'asking cuts nothing');
    const left = chip.cutPower();
    assert.deepEqual(foreseen, left, `the cut foreseen at ${fraction}`);
    const erased = left.subarray(0x5000, 0x6000).filter((b) => b === 0xff).length;
    assert.equal(erased, Math.floor(fraction * 4096), `erase cut at ${fraction}`);
    assert.equal(left.length, 2 * 1024 * 1024, 'the whole flash');
    assert.equal(send(CMD_READ_STATUS, 0)[1], 0xff, 'no answer once the power is gone');

    const p = chipAt();
    p.send(CMD_WRITE_ENABLE);
    p.send(CMD_PAGE_PROGRAM, ...at(0x7000), ...new Array(256).fill(0));
    p.clock.ns = fraction * PAGE_PROGRAM_NS;
    const foreseenProgram = p.chip.leftByCutAt();
    const programmed = p.chip.cutPower().subarray(0x7000, 0x7100).filter((b) => b === 0).length;
    assert.equal(foreseenProgram.subarray(0x7000, 0x7100).filter((b) => b === 0).length, programmed);
    assert.equal(programmed, Math.floor(fraction * 256), `program cut at ${fraction}`);
  }
});

test('XIP cache: a line read once is served from the cache until a flush; the uncached windows read the flash', () => {
  const board = boot('lamp_blink');
  board.runUntil(20 * MS);
  const { mcu } = board;
  const address = 0x10004000;
  const before = mcu.readUint32(address);
  mcu.flash[0x4000] ^= 0xff; // the flash changes under the cache
  assert.equal(mcu.readUint32(address), before, '0x10.. is served from the cache');
  assert.equal(mcu.readUint32(address + 0x01000000), before, '0x11.. checks the cache');
  assert.equal(mcu.readUint32(address + 0x03000000), (before ^ 0xff) >>> 0, '0x13.. goes to the flash');
  assert.equal(mcu.readUint32(address + 0x02000000), (before ^ 0xff) >>> 0, '0x12.. goes to the flash, and allocates');
  assert.equal(mcu.readUint32(address), (before ^ 0xff) >>> 0);
  mcu.flash[0x4000] ^= 0xff;
  mcu.writeUint32(0x14000004, 1); // XIP_CTRL FLUSH
  assert.equal(mcu.readUint32(address), before, 'fresh after the flush');
  assert.equal(board.halted, null);
});

test('execute-in-place: a read of the flash while it is busy, or while the SSI is out of its XIP set-up, stops the run with the reason', () => {
  const cases = [
    {
      what: 'busy',
      set: (board) => {
        const chip = board.mcu.flashChip;
        chip.operation = { kind: 'erase', address: 0x1fe000, startNs: board.ns, endNs: board.ns + SECTOR_ERASE_NS };
      },
      reason: /read of the flash at 0x10000100 while the flash is busy \(20h sector erase at 0x1fe000\)/,
    },
    {
      what: 'SSI in serial mode',
      set: (board) => {
        board.mcu.writeUint32(0x18000008, 0); // SSIENR
        board.mcu.writeUint32(0x18000000, 7 << 16); // CTRLR0: 8-bit frames, TX and RX
        board.mcu.writeUint32(0x18000008, 1);
      },
      reason: /execute-in-place is off/,
    },
    {
      what: 'chip select forced',
      set: (board) => board.mcu.writeUint32(0x4001800c, 3 << 8), // GPIO_QSPI_SS_CTRL.OUTOVER high
      reason: /chip select is forced/,
    },
  ];
  for (const c of cases) {
    const board = boot('lamp_blink');
    board.runUntil(20 * MS);
    c.set(board);
    board.mcu.core.readUint32(0x10000100);
    assert.match(board.halted ?? '', c.reason, c.what);
    assert.equal(board.failed, true);
  }
});
