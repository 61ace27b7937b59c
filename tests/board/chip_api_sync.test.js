// More of the chip API at the pins of the virtual board (the chip_api_sync_probe image): blocks a
// library uses without claiming them, shared interrupt handlers, spin locks and critical
// sections against an alarm, a recursive mutex, spi_read_blocking, clock_get_hz against the
// clock registers, and the watchdog restarting the chip.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { MS, boot, imagePath } from './helpers.js';
import { readSymbols } from '../../sim/symbols.js';
import { SpiDevice } from '../../sim/parts/spi-device.js';

const US = 1e3;
const symbols = readSymbols(imagePath('chip_api_sync_probe', 'elf'));
const reader = (board) => (name, i = 0) => board.mcu.readUint32(symbols.get(name).value + 4 * i) >>> 0;
const words = (word, name, n) => Array.from({ length: n }, (_, i) => word(name, i));
const FIXED_CHANNEL_BIT = 1 << 7;

// The probe to its watchdog_enable, then on until the watchdog restarts the chip, then the
// board it restarted as, to its end.
function runProbe() {
  const board = boot('chip_api_sync_probe');
  const word = reader(board);
  const spi = board.attach(new SpiDevice({ sck: 2, mosi: 3, miso: 4, cs: 26, mode: 0, reply: (received) => 0xc0 + received.length }));
  board.runUntil(100 * MS, () => word('done') === 1);
  assert.equal(word('done'), 1, 'the probe reached the watchdog');
  const before = { held: [...board.resets.heldAccesses], unmodelled: [...board.pio.unmodelled] };
  board.runFor(20 * MS);
  const after = board.watchdog.fired ? board.restart() : null;
  after?.runUntil(100 * MS, () => reader(after)('done') === 2);
  return { board, word, spi, before, after };
}

const probe = (() => {
  let run;
  return () => (run ??= runProbe());
})();

test('chip API: a DMA channel used without a claim and a PIO block written before any program work from the first line of setup', () => {
  const { word, before } = probe();
  assert.deepEqual(words(word, 'early_copy', 4), [0x11111111, 0x22222222, 0x33333333, 0x44444444], 'the DMA copied');
  // SM1_CLKDIV INT 25 FRAC 128; EXECCTRL WRAP_TOP 9 [16:12], WRAP_BOTTOM 3 [11:7].
  assert.equal(word('pio_clkdiv_read'), (25 << 16 | 128 << 8) >>> 0);
  assert.equal(word('pio_wrap_read'), 9 << 12 | 3 << 7);
  assert.deepEqual(before.held.filter((a) => a.block === 'DMA' || a.block.startsWith('PIO')), [], 'nothing touched while held in reset');
  assert.deepEqual(before.unmodelled, []);
});

test('chip API irq: two libraries\' shared handlers on DMA_IRQ_0 both run, the higher order priority first; removed, a handler runs no more', () => {
  const { word } = probe();
  const claimed = 1 << word('claimed_channel');
  const log = Array.from({ length: word('shared_count') }, (_, i) => [word('shared_log', 2 * i), word('shared_log', 2 * i + 1)]);
  assert.equal(word('has_shared'), 1);
  assert.deepEqual(log, [
    [2, FIXED_CHANNEL_BIT], [1, FIXED_CHANNEL_BIT], // the first library's channel: each is called, the first acknowledges
    [2, claimed], [1, 0], // the second's: it acknowledges, the first finds nothing left
    [1, FIXED_CHANNEL_BIT], // the second removed
  ]);
  assert.equal(word('exclusive_after'), 0, 'with both removed, no shared handler and no exclusive one');
});

test('chip API sync: spin lock claims, and an alarm due while a spin lock or a critical section is held runs as it is let go', () => {
  const { word } = probe();
  assert.equal(word('lock_was_claimed'), 1);
  // claim_unused takes 24 and 25; with 26..31 claimed none is left; 25 given back is found again.
  assert.deepEqual(words(word, 'lock_claims', 4).map((v) => v | 0), [24, 25, -1, 25]);
  assert.equal(word('lock_state_held'), 1, 'SPINLOCK_ST shows the lock taken');
  for (const [section, name] of [[0, 'spin lock'], [1, 'critical section']]) {
    const [from, to, alarm, primaskIn, primaskAfter] = words(word, 'section_times', 10).slice(5 * section, 5 * section + 5);
    assert.ok(to - from >= 300, `${name} held ${to - from} us`);
    assert.ok(alarm >= to && alarm <= to + 2, `${name}: the alarm due 100 us in ran at ${alarm}, let go at ${to}`);
    assert.deepEqual([primaskIn, primaskAfter], [1, 0], `${name}: interrupts masked inside, as they were after`);
  }
});

test('chip API recursive mutex: its owner enters again; it is free only after as many exits', () => {
  const { word } = probe();
  // try_enter and enter_timeout by the owner, the count after two exits and after the third,
  // then a try_enter on the free mutex and the count after its exit.
  assert.deepEqual(words(word, 'rmutex_results', 6), [1, 1, 1, 0, 1, 0]);
});

test('chip API spi: spi_read_blocking clocks out the repeated value and returns what the part sent', () => {
  const { board, word, spi } = probe();
  assert.equal(word('spi_read_result'), 4);
  const read = [0, 1, 2, 3].map((i) => board.mcu.readUint8(symbols.get('spi_read').value + i));
  assert.deepEqual(read, [0xc0, 0xc1, 0xc2, 0xc3]);
  assert.deepEqual(spi.transactions.map((t) => t.bytes), [[0x5a, 0x5a, 0x5a, 0x5a]]);
  assert.deepEqual(spi.violations, []);
});

// A generator's frequency from the CLOCKS and PLL registers (datasheet 2.15, 2.18).
function clocksFromRegisters(board) {
  const r = (a) => board.mcu.readUint32(a) >>> 0;
  const XOSC = 12e6;
  const pll = (base) => (XOSC / (r(base) & 0x3f)) * (r(base + 8) & 0xfff) / (((r(base + 0xc) >> 16) & 7) * ((r(base + 0xc) >> 12) & 7));
  const pllSys = pll(0x40028000);
  const pllUsb = pll(0x4002c000);
  const CLOCKS = 0x40008000;
  const ctrl = (i) => r(CLOCKS + 12 * i);
  const div = (i) => r(CLOCKS + 12 * i + 4) / 256;
  const REF = 4, SYS = 5, PERI = 6, USB = 7, ADC = 8, RTC = 9;
  const ref = [12e6 /* ROSC nominal */, NaN, XOSC][ctrl(REF) & 3] / (div(REF) || 1);
  const sys = (ctrl(SYS) & 1 ? [pllSys, pllUsb][(ctrl(SYS) >> 5) & 7] : ref) / div(SYS);
  const enabled = (i) => (ctrl(i) >> 11) & 1;
  const peri = enabled(PERI) ? [sys, pllSys, pllUsb][(ctrl(PERI) >> 5) & 7] : 0;
  const aux = (i) => (enabled(i) ? [pllUsb, pllSys][(ctrl(i) >> 5) & 7] / div(i) : 0);
  return [ref, sys, peri, aux(USB), aux(ADC), aux(RTC)];
}

test('chip API clocks: clock_get_hz for clk_ref, clk_sys, clk_peri, clk_usb, clk_adc and clk_rtc is what the clock registers give', () => {
  const { board, word } = probe();
  const expected = clocksFromRegisters(board);
  assert.deepEqual(words(word, 'clock_hz', 6), expected.map(Math.round));
  assert.equal(word('clock_hz', 1), board.clkSysHz, 'clk_sys as the board runs it');
});

test('chip API watchdog: enabled for 5 ms and never fed, it restarts the chip 5 ms on; after it, watchdog_caused_reboot and the scratch registers tell', () => {
  const { board, word, after } = probe();
  assert.equal(word('watchdog_count_at_set'), 5000, 'LOAD 10000 at two a tick: 5000 us left');
  assert.ok(board.watchdog.fired, `the board ${board.halted ?? 'ran on'}`);
  const firedUs = board.watchdog.fired.ns / US;
  const setUs = word('watchdog_set_us');
  assert.ok(firedUs - setUs >= 4999 && firedUs - setUs <= 5001, `restart ${firedUs - setUs} us after watchdog_enable(5)`);
  const next = reader(after);
  assert.equal(next('done'), 2, 'the restarted chip ran setup again, to the watchdog branch');
  // REASON TIMER [0]; watchdog_enable's own mark in SCRATCH4; SCRATCH0 as the program left it.
  assert.deepEqual(['boot_reason', 'boot_caused', 'boot_enable_caused', 'boot_scratch0'].map((name) => next(name)), [1, 1, 1, 0x600dcafe]);
  assert.equal(after.watchdog.fired, null, 'left disabled after its restart');
});
