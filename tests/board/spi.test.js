// SPI at the pins of the virtual board: the spi_probe image's transfers against SPI parts in
// each mode (sim/spi-device.js), the spi_shift_registers example against a 74HC595 and a
// 74HC165, and the PL022 model itself driven by hand.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { MS, boot, imagePath } from './helpers.js';
import { bootWithUsb, linesWithTimes } from './usb_helpers.js';
import { readSymbols } from '../../sim/symbols.js';
import { SpiDevice } from '../../sim/parts/spi-device.js';
import { Hc165, Hc595 } from '../../sim/parts/shift-registers.js';

const SCK = 2;
const MOSI = 3;
const MISO = 4;
const MODE_CS = [26, 27, 28, 29];
const MODE_DATA = [0xa5, 0x3c, 0x81];

// The readings the SPI model offers of what the documents leave open (sim/spi.js); a test whose
// outcome could hang on one runs under each.
const SCK_WHILE_DISABLED = ['follows-spo', 'low'];

// The probe run to its end with `devices` (cs -> options, or a list of them) on the bus, on a
// board with `options`.
function runProbe(devices, options) {
  const board = boot('spi_probe', options);
  const symbols = readSymbols(imagePath('spi_probe', 'elf'));
  const parts = devices.map((d) => board.attach(new SpiDevice({ sck: SCK, mosi: MOSI, ...d })));
  const addr = (name) => symbols.get(name).value;
  board.runUntil(100 * MS, () => board.mcu.readUint32(addr('done')) === 1);
  assert.equal(board.halted, null);
  assert.equal(board.mcu.readUint32(addr('done')), 1, 'the probe ran to its end');
  const bytes = (name, n) => Array.from({ length: n }, (_, i) => board.mcu.readUint8(addr(name) + i));
  const words = (name, n) => Array.from({ length: n }, (_, i) => board.mcu.readUint16(addr(name) + 2 * i));
  assert.deepEqual(board.pads.conflicts, []);
  return { board, parts, bytes, words };
}

const levelAt = (board, pin, ns) => board.trace.levelAt(pin, ns);
const edgesIn = (board, pin, from, to) => board.trace.drivenEdges(pin).filter((e) => e.ns > from && e.ns < to);

for (const spiSckWhileDisabled of SCK_WHILE_DISABLED) {
const sckReading = `(SCK with SSE clear: ${spiSckWhileDisabled})`;

test(`spi_probe: in each mode SCK idles at CPOL, MOSI changes on the edge that does not sample (with CPHA 0 its first bit half a period before the first edge), and a part in that mode reads every byte and answers ${sckReading}`, () => {
  const { board, parts, bytes } = runProbe(MODE_CS.map((cs, mode) => ({ cs, mode, miso: MISO, maxHz: 1e6, reply: (got) => 0xc0 + mode * 16 + got.length })), { spiSckWhileDisabled });
  const replies = bytes('modeReplies', 12);
  for (const [mode, part] of parts.entries()) {
    const cpol = mode >> 1;
    const cpha = mode & 1;
    assert.equal(part.transactions.length, 1);
    const { startNs, endNs } = part.transactions[0];
    assert.deepEqual(part.bytes, MODE_DATA, `mode ${mode}: what the part read`);
    assert.deepEqual(part.violations, [], `mode ${mode}`);
    assert.deepEqual(replies.slice(3 * mode, 3 * mode + 3), [0, 1, 2].map((i) => 0xc0 + mode * 16 + i), `mode ${mode}: what came back`);
    assert.equal(levelAt(board, SCK, startNs), String(cpol), `mode ${mode}: SCK idles at CPOL`);
    assert.equal(levelAt(board, SCK, endNs), String(cpol));
    const sck = edgesIn(board, SCK, startNs, endNs);
    assert.equal(sck.length, 3 * 16, `mode ${mode}: 16 edges a byte`);
    // The part samples on the leading edge (away from CPOL) for CPHA 0, on the trailing for CPHA 1.
    const shiftEdges = new Set(sck.filter((e) => (e.level !== String(cpol)) === !!cpha).map((e) => e.ns));
    // Within each byte (from half a period before its first edge to its last), MOSI changes only
    // on shifting edges, and with CPHA 0 half a period before the first.
    let changes = 0;
    for (let b = 0; b < 3; b++) {
      const first = sck[16 * b].ns;
      for (const e of edgesIn(board, MOSI, first - 501, sck[16 * b + 15].ns + 1)) {
        changes++;
        const halfBefore = cpha === 0 && e.ns === first - 500;
        assert.ok(shiftEdges.has(e.ns) || halfBefore, `mode ${mode}, byte ${b}: MOSI changed ${e.ns - first} ns from its first edge, on no shifting edge`);
      }
    }
    assert.ok(changes >= 8, `mode ${mode}: ${changes} changes of MOSI`);
  }
});

test(`spi_probe: a bit order and a mode out of range are MSBFIRST and SPI_MODE0, as SPI.h says ${sckReading}`, () => {
  // Sent right after the SPI_MODE3 transfers: SCK must be back at rest low before the select.
  const { parts } = runProbe([{ cs: 1, mode: 0, maxHz: 1e6 }], { spiSckWhileDisabled });
  assert.deepEqual(parts[0].bytes, MODE_DATA);
  assert.deepEqual(parts[0].violations, []);
});

test(`spi_probe: a part in another mode reads wrong bytes, or notes the master breaking its timing ${sckReading}`, () => {
  const devices = [];
  for (const [mode, cs] of MODE_CS.entries()) for (let part = 0; part < 4; part++) if (part !== mode) devices.push({ cs, mode: part, maxHz: 1e6 });
  const { parts } = runProbe(devices, { spiSckWhileDisabled });
  // firmware mode, part mode: bytes read right, what the part notes (C: SCK not at its CPOL when
  // selected, H: MOSI changed as it sampled). A CPHA 1 master against a CPHA 0 part is a bit late.
  const expected = {
    '0,1': [true, 'H'], '0,2': [true, 'CH'], '0,3': [true, 'C'],
    '1,0': [false, 'H'], '1,2': [true, 'C'], '1,3': [false, 'CH'],
    '2,0': [true, 'CH'], '2,1': [true, 'C'], '2,3': [true, 'H'],
    '3,0': [true, 'C'], '3,1': [false, 'CH'], '3,2': [false, 'H'],
  };
  for (const [i, d] of devices.entries()) {
    const key = `${MODE_CS.indexOf(d.cs)},${d.mode}`;
    const p = parts[i];
    const kinds = [...new Set(p.violations.map((v) => (v.what.startsWith('SCK') ? 'C' : v.what.startsWith('MOSI held') ? 'H' : v.what)))].sort().join('');
    assert.deepEqual([JSON.stringify(p.bytes) === JSON.stringify(MODE_DATA), kinds], expected[key], `firmware mode ${key}: read ${p.bytes}`);
  }
});
}

test('spi_probe: the clock at the pins is the fastest rate not above the one asked for, each phase exactly half a period', () => {
  // Requested Hz -> SCK period in ns from the 200 MHz clk_peri: 200 MHz / an even number.
  const cases = [
    [1e6, 1000], [4e6, 250], [10e6, 100],
    [3e6, 340], // 66.7 cycles: 68, 2.94 MHz
    [50e6, 20],
    [150e6, 10], // above clk_peri / 2: clk_peri / 2
    [0, 325120], // below the slowest (CPSDVSR 254, SCR 255): the slowest
  ];
  const { board, parts } = runProbe([{ cs: 6, maxHz: Infinity, setupNs: 0, holdNs: 0 }]);
  const [part] = parts;
  assert.equal(part.transactions.length, cases.length);
  for (const [i, [hz, periodNs]] of cases.entries()) {
    const t = part.transactions[i];
    const sck = edgesIn(board, SCK, t.startNs, t.endNs);
    assert.equal(sck.length, 16, `${hz} Hz`);
    for (let j = 1; j < sck.length; j++) assert.equal(sck[j].ns - sck[j - 1].ns, periodNs / 2, `${hz} Hz: phase ${j}`);
    assert.deepEqual(t.bytes, [0x55], `${hz} Hz`);
  }
  assert.deepEqual(part.violations, []);
});

test('spi_probe: LSBFIRST reverses the bits at the pins both ways, and transfer16 puts the word\'s 16 bits on the pins in order', () => {
  // The part shifts most significant bit first, as parts do.
  const answers = [[0x80, 0x2c, 0x48], [0x12, 0x34]];
  const { parts, bytes, words } = runProbe([{ cs: 7, miso: MISO, reply: (got, sel) => answers[sel][got.length] ?? 0 }]);
  // transfer(0x01) LSBFIRST: its bit 0 first; transfer16(0x1234) LSBFIRST: bits 0..15 in turn,
  // 0x34 reversed then 0x12 reversed; MSBFIRST: 0x12 then 0x34.
  assert.deepEqual(parts[0].transactions.map((t) => t.bytes), [[0x80, 0x2c, 0x48], [0x12, 0x34]]);
  assert.deepEqual(bytes('lsbByte', 1), [0x01]);
  assert.deepEqual(words('words', 2), [0x1234, 0x1234]);
  assert.deepEqual(parts[0].violations, []);
});

// SSPFSSOUT's pulse between SPH 0 frames, as the board reads it -> ns from frame to frame at
// 10 MHz (8 bits, the pulse one period after the last was sampled).
const FSS_PULSES = [['half', 950], ['one', 1000]];

for (const [spiFssPulse, frameNs] of FSS_PULSES) {
test(`spi_probe: a buffer longer than the FIFOs goes out back to back and comes back in place; a part too slow for the clock notes it (SSPFSSOUT pulse between frames: ${spiFssPulse} period)`, () => {
  const { board, parts, bytes } = runProbe([
    { cs: 5, miso: MISO, reply: (got) => 0xf0 + got.length },
    { cs: 5, maxHz: 4e6 }, // listening only: a part rated 4 MHz
  ], { spiFssPulse });
  const [part, slow] = parts;
  const expected = Array.from({ length: 12 }, (_, i) => i + 1);
  assert.deepEqual(part.bytes, expected);
  assert.deepEqual(bytes('buffer', 12), expected.map((_, i) => 0xf0 + i));
  assert.deepEqual(part.violations, []);
  // With SPH 0, SSPFSSOUT pulses high between frames: each frame follows the last after 8 bits
  // and the pulse, never waiting on the firmware.
  const frames = board.spi.blocks[0].frames.filter((f) => f.startNs > part.transactions[0].startNs && f.endNs < part.transactions[0].endNs);
  assert.equal(frames.length, 12);
  for (let i = 1; i < frames.length; i++) assert.equal(frames[i].startNs - frames[i - 1].startNs, frameNs, `frame ${i}`);
  assert.ok(slow.violations.length > 0 && slow.violations.every((v) => /^SCK (high|low) for 50 ns, under 125 ns/.test(v.what)), JSON.stringify(slow.violations[0]));
});
}

test('spi_probe: before begin() a transfer returns 0 with nothing on the pins, and after end() the pins are let go', () => {
  const { board, bytes } = runProbe([{ cs: 26 }]);
  assert.deepEqual(bytes('beforeBegin', 1), [0]);
  const firstFrame = board.spi.blocks[0].frames[0].startNs;
  for (const pin of [SCK, MOSI]) {
    const edges = board.trace.drivenEdges(pin);
    assert.ok(edges.length > 0 && edges[0].ns < firstFrame, `GPIO ${pin} driven from begin()`);
    assert.equal(levelAt(board, pin, board.ns), 'z', `GPIO ${pin} let go by end()`);
  }
  assert.equal(board.spi.blocks[0].frames.length, 5 * 3 + 7 + 5 + 12, 'every frame the probe sends, and none before begin()');
});

test('spi_shift_registers: the count shows on the 74HC595, the 74HC165\'s switches come back and are printed, within both parts\' timing', () => {
  const { board, host } = bootWithUsb('spi_shift_registers');
  host.connect();
  host.openPort();
  const input = board.attach(new Hc165({ load: 0, clk: SCK, qh: MISO })); // SH/LD on D6
  const output = board.attach(new Hc595({ ser: MOSI, srclk: SCK, rclk: 1 })); // RCLK on D7
  const patterns = [0x00, 0xa5, 0x5a, 0xff, 0x81];
  for (const [i, p] of patterns.entries()) {
    input.inputs = p;
    board.runUntil((1500 + 500 * i) * MS);
  }
  assert.equal(board.halted, null);
  assert.deepEqual(board.resets.heldAccesses, [], 'no register touched while the block is held in reset');
  // The latched count goes up by one each time.
  const latched = output.latches.map((l) => l.value);
  assert.ok(latched.length >= 20, `${latched.length} latches`);
  for (let i = 1; i < latched.length; i++) assert.equal(latched[i], (latched[i - 1] + 1) & 0xff, `latch ${i}`);
  const lines = linesWithTimes(host);
  for (const [i, p] of patterns.entries()) {
    const inWindow = lines.filter((l) => l.ns > (1500 + 500 * i - 400) * MS && l.ns < (1500 + 500 * i) * MS);
    assert.ok(inWindow.length >= 3, `pattern ${p}`);
    for (const l of inWindow) assert.match(l.text, new RegExp(`^count \\d+, switches 0x${p.toString(16).toUpperCase()}\\r\\n$`));
  }
  // The printed count is what the '595 latched.
  const printed = lines.map((l) => Number(/^count (\d+)/.exec(l.text)?.[1])).filter((n) => !Number.isNaN(n));
  assert.deepEqual(printed.slice(0, 5), latched.slice(latched.length - printed.length, latched.length - printed.length + 5));
  assert.deepEqual(input.violations, []);
  assert.deepEqual(output.violations, []);
  assert.deepEqual(board.pads.conflicts, []);
});

// The PL022 model on its own, driven by hand through the registers.
const SPI0 = 0x4003c000;
const [CR0, CR1, DR, SR, CPSR, RIS, ICR] = [0x00, 0x04, 0x08, 0x0c, 0x10, 0x18, 0x20];
function handBoard(options) {
  const board = boot('lamp_blink', options);
  board.runUntil(5 * MS);
  const mcu = board.mcu;
  mcu.writeUint32(0x4000c000 + 0x3000, 3 << 16); // RESETS_RESET: spi0 and spi1 out of reset (CLR alias)
  for (const pin of [SCK, MOSI, MISO]) mcu.writeUint32(0x40014004 + 8 * pin, 1); // FUNCSEL spi0
  const reg = (off, v) => (v === undefined ? mcu.readUint32(SPI0 + off) >>> 0 : mcu.writeUint32(SPI0 + off, v));
  return { board, reg };
}

test('SPI model: with SPH 1 frames follow each other with no gap in the clock; in loopback each comes back; the ninth unread frame overruns', () => {
  const { board, reg } = handBoard();
  reg(CPSR, 2);
  reg(CR0, (9 << 8) | (1 << 7) | 7); // SCR 9: 2 x 10 cycles of 5 ns, 100 ns a bit; SPH 1; 8 bits
  reg(CR1, 0b11); // SSE, LBM
  const words = [0x01, 0x80, 0x55, 0xaa, 0xff, 0x00, 0x3c, 0xc3];
  for (const w of words) reg(DR, w);
  assert.equal(reg(SR) & 0b10011, 0b10010, 'BSY, one frame on the pins, seven in the transmit FIFO (TNF)');
  board.runFor(20000);
  assert.equal(reg(SR), 0b01111, 'idle, receive FIFO full (RFF, RNE), transmit FIFO empty (TNF, TFE)');
  const frames = board.spi.blocks[0].frames;
  for (let i = 1; i < frames.length; i++) assert.equal(frames[i].startNs - frames[i - 1].startNs, 800, `frame ${i}: 8 bit periods after the last`);
  const sck = board.trace.drivenEdges(SCK).filter((e) => e.ns > frames[0].startNs);
  assert.equal(sck.length, 16 * 8);
  for (let i = 1; i < sck.length; i++) assert.equal(sck[i].ns - sck[i - 1].ns, 50, `edge ${i}`);
  reg(DR, 0x11);
  board.runFor(2000);
  assert.equal(reg(RIS) & 1, 1, 'RORRIS: a frame came with the receive FIFO full');
  assert.deepEqual(words.map(() => reg(DR)), words, 'the eight in the FIFO are the ones sent, looped back');
  assert.equal(reg(SR) & 0b100, 0, 'and the ninth was lost');
  reg(ICR, 1);
  assert.equal(reg(RIS) & 1, 0, 'RORIC clears it');
});

test('SPI model: settings it does not reproduce stop the run with their name', () => {
  for (const [off, value, what] of [
    [CR0, (1 << 4) | 7, /TI synchronous serial frame format \(SSPCR0.FRF 1\)/],
    [CR0, 2, /SSPCR0.DSS 2 \(reserved/],
    [CR1, 0b110, /slave mode \(SSPCR1.MS\)/],
  ]) {
    const { board, reg } = handBoard();
    reg(off, value);
    assert.match(board.halted ?? '', what);
    assert.match(board.halted, /^SPI0: .* is not modelled by the virtual board$/);
  }
});

test('SPI model: held in reset the block reads 0, takes no writes and sends nothing', () => {
  const { board, reg } = handBoard();
  board.mcu.writeUint32(0x4000c000 + 0x2000, 1 << 16); // RESETS_RESET: spi0 into reset (SET alias)
  reg(CPSR, 2);
  reg(CR0, 7);
  reg(CR1, 0b10);
  reg(DR, 0x55);
  board.runFor(2000);
  assert.deepEqual([reg(CR0), reg(CR1), reg(CPSR), reg(SR), reg(RIS)], [0, 0, 0, 0, 0]);
  assert.equal(board.spi.blocks[0].frames.length, 0);
  assert.equal(board.mcu.readUint32(0x4000c008) & (1 << 16), 0, 'RESET_DONE: spi0 not done');
  board.mcu.writeUint32(0x4000c000 + 0x3000, 1 << 16); // released (CLR alias)
  assert.equal(reg(SR), 0x3, 'out of reset: TFE, TNF');
  assert.ok(board.resets.heldAccesses.some((a) => a.block === 'SPI0' && a.write), 'the held accesses are on record');
});

// SSPFSSOUT's pulse as the board reads it -> h (50 ns) steps from one frame's start to the next.
for (const [spiFssPulse, steps, pulse] of [['half', 19, 'half a period'], ['one', 20, 'a whole period']]) {
test(`SPI model: with SPH 0 each frame's first bit is on TX half a period before its first edge, and SSPFSSOUT pulses high for ${pulse} between frames (spiFssPulse '${spiFssPulse}')`, () => {
  const { board, reg } = handBoard({ spiFssPulse });
  const SS = 5; // spi0_ss_n
  board.mcu.writeUint32(0x40014004 + 8 * SS, 1);
  board.runFor(1000);
  reg(CPSR, 2);
  reg(CR0, (9 << 8) | 7); // 100 ns a bit, SPO 0, SPH 0, 8 bits
  reg(CR1, 0b10);
  for (const w of [0x80, 0x80, 0x80]) reg(DR, w);
  board.runFor(5000);
  const frames = board.spi.blocks[0].frames;
  assert.equal(frames.length, 3);
  const t0 = frames[0].startNs;
  const rel = (pin) => board.trace.drivenEdges(pin).filter((e) => e.ns >= t0).map((e) => [e.ns - t0, e.level]);
  // n = 8 bits, h = 50 ns: SS low at 0, the bit at h, edges at 2h..17h, SS high at 18h, low
  // again at 19h (a half-period pulse) or 20h (a whole one) for the next frame.
  const p = steps * 50;
  assert.deepEqual(rel(SS), [[0, '0'], [900, '1'], [p, '0'], [p + 900, '1'], [2 * p, '0'], [2 * p + 900, '1']]);
  assert.deepEqual(rel(MOSI), [[50, '1'], [150, '0'], [p + 50, '1'], [p + 150, '0'], [2 * p + 50, '1'], [2 * p + 150, '0']]);
  assert.deepEqual(rel(SCK).slice(0, 3), [[100, '1'], [150, '0'], [200, '1']]);
  assert.equal(rel(SCK).filter(([ns]) => ns < p).length, 16);
  assert.equal(rel(SCK)[16][0], p + 100, 'the next frame\'s first edge a period after SSPFSSOUT falls again');
});
}

test('SPI model: SCK with SSE clear follows SPO, or stays low until SSE is set, as the board reads it', () => {
  // SCK after each write, no frame sent: SPO 1 with SSE clear, SSE set, SSE clear again, SPO 0.
  const writes = [[CR0, (1 << 6) | 7], [CR1, 0b10], [CR1, 0], [CR0, 7]];
  for (const [spiSckWhileDisabled, levels] of [['follows-spo', '1110'], ['low', '0100']]) {
    const { board, reg } = handBoard({ spiSckWhileDisabled });
    reg(CPSR, 2);
    const seen = writes.map(([off, v]) => {
      reg(off, v);
      board.runFor(100);
      return levelAt(board, SCK, board.ns);
    });
    assert.equal(seen.join(''), levels, spiSckWhileDisabled);
    assert.equal(board.spi.blocks[0].frames.length, 0);
  }
  assert.throws(() => handBoard({ spiSckWhileDisabled: 'high' }), /SPI sckWhileDisabled is 'follows-spo' or 'low', not 'high'/);
});

test('SPI model: SPI1 shifts on its own pins (GPIO 10 SCK, 11 TX), sampling RX from GPIO 8\'s pad', () => {
  const { board } = handBoard();
  const mcu = board.mcu;
  for (const pin of [8, 10, 11]) mcu.writeUint32(0x40014004 + 8 * pin, 1);
  board.pads.drive(8, 1);
  board.runFor(1000);
  const SPI1 = 0x40040000;
  mcu.writeUint32(SPI1 + CPSR, 2);
  mcu.writeUint32(SPI1 + CR0, (9 << 8) | 7);
  mcu.writeUint32(SPI1 + CR1, 0b10);
  mcu.writeUint32(SPI1 + DR, 0x5a);
  board.runFor(2000);
  assert.equal(mcu.readUint32(SPI1 + DR), 0xff);
  const [frame] = board.spi.blocks[1].frames;
  assert.equal(frame.sent, 0x5a);
  const rising = board.trace.drivenEdges(10).filter((e) => e.ns > frame.startNs && e.level === '1');
  assert.equal(rising.length, 8);
  // MOSI at each rising edge: 0x5a, most significant bit first.
  assert.deepEqual(rising.map((e) => board.trace.levelAt(11, e.ns)).join(''), '01011010');
  assert.equal(board.spi.blocks[0].frames.length, 0, 'SPI0 untouched');
});
