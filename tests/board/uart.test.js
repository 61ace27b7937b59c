// Serial1 (UART0: TX GPIO 0, RX GPIO 1) on the virtual board, seen at the pins: the bit timing
// the baud divisor gives at clk_peri 200 MHz, the frame, the serial1_echo example against a
// terminal on the pins, flush, and the rates the UART cannot make.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { MS, whenChanged } from './helpers.js';
import { bootWithUsb, linesWithTimes } from './usb_helpers.js';
import { UartTerminal } from '../../sim/parts/uart-terminal.js';

const TX = 0;
const CLK_PERI_NS = 5; // 200 MHz

// uart_probe: one command over USB, run until its answer has come; returns the answer.
function command(board, host, text) {
  const before = linesWithTimes(host).length;
  host.write(`${text}\n`);
  board.runUntil(board.ns + 2000 * MS, whenChanged(() => host.chunks.length, () => linesWithTimes(host).length > before));
  return linesWithTimes(host)[before]?.text.trimEnd();
}

function probe(baud) {
  const { board, host } = bootWithUsb('uart_probe');
  const terminal = board.attach(new UartTerminal({ tx: TX, rx: null, baud }));
  host.connect();
  host.openPort();
  return { board, host, terminal };
}

// The PL011's divisor, clk_peri / (16 x baud) = IBRD + FBRD / 64 with FBRD = round(fraction x 64),
// worked out by hand at 200 MHz. 19200 and 57600 come out one 64th lower if FBRD is truncated.
const RATES = [
  { baud: 9600, ibrd: 1302, fbrd: 5 }, // 1302.0833
  { baud: 19200, ibrd: 651, fbrd: 3 }, // 651.0417: 2.67 64ths
  { baud: 57600, ibrd: 217, fbrd: 1 }, // 217.0139: 0.89 64ths
  { baud: 115200, ibrd: 108, fbrd: 32 }, // 108.5069: 32.44 64ths
  { baud: 1000000, ibrd: 12, fbrd: 32 }, // 12.5
];

for (const { baud, ibrd, fbrd } of RATES) {
  test(`Serial1 at ${baud} baud: start bit, 8 data bits LSB first, stop bit, each bit 16 x (${ibrd} + ${fbrd}/64) cycles of 200 MHz`, () => {
    const { board, host, terminal } = probe(baud);
    assert.equal(command(board, host, `B ${baud}`), 'open');
    assert.equal(board.pads.levelOf(TX), 1, 'TX idles high');
    const sentAt = board.ns;
    assert.equal(command(board, host, 'S UK'), 'sent 2');
    board.runFor(30 * 1e9 / baud);
    const bitNs = 16 * (ibrd + fbrd / 64) * CLK_PERI_NS;
    const edges = board.trace.drivenEdges(TX).filter((e) => e.ns > sentAt);
    assert.ok(edges.length, 'frames on TX');
    // 'U' (0x55) changes level at every bit boundary: start 0, then 1 0 1 0 1 0 1 0 from bit 0,
    // stop 1; 'K' (0x4B) follows at once: start 0, then 1 1 0 1 0 0 1 0, stop 1.
    const levels = '0101010101' + '0110100101';
    const t0 = edges[0].ns;
    const expected = [];
    for (let bit = 0; bit < levels.length; bit++) {
      if (bit === 0 || levels[bit] !== levels[bit - 1]) expected.push({ bit, level: levels[bit] });
    }
    assert.deepEqual(edges.map((e) => e.level), expected.map((e) => e.level), 'the frames\' levels');
    for (const { bit } of expected) {
      const at = edges[expected.findIndex((e) => e.bit === bit)].ns - t0;
      // The baud16 ticks are whole clk_peri cycles: each edge within one cycle of the exact time.
      assert.ok(Math.abs(at - bit * bitNs) < CLK_PERI_NS, `bit ${bit} at ${at} ns, ${bit * bitNs} ns by the divisor`);
    }
    assert.equal(edges.at(-1).level, '1');
    assert.deepEqual(terminal.received.map((f) => f.value), [0x55, 0x4b]);
    assert.deepEqual(terminal.violations, []);
  });
}

test('Serial1 at 115200 baud: every bit exactly 8680 ns (16 x 108.5 cycles), frames back to back', () => {
  const { board, host } = probe(115200);
  command(board, host, 'B 115200');
  const sentAt = board.ns;
  command(board, host, 'S UUUU');
  board.runFor(1 * MS);
  const edges = board.trace.drivenEdges(TX).filter((e) => e.ns > sentAt);
  assert.equal(edges.length, 40, 'ten edges a frame: no idle time between them');
  for (let i = 1; i < edges.length; i++) assert.equal(edges[i].ns - edges[i - 1].ns, 8680);
});

test('serial1_echo: bytes sent into RX come back upper-cased, a burst five times the FIFO with none lost, each line on USB', () => {
  const { board, host } = bootWithUsb('serial1_echo');
  const terminal = board.attach(new UartTerminal({ tx: 0, rx: 1, baud: 115200 }));
  host.connect();
  host.openPort();
  const BANNER = 'serial1_echo: send me a line\r\n';
  assert.equal(terminal.text, BANNER);
  terminal.received.length = 0;
  // One byte and a line end, fewer than the FIFO's interrupt level: the receive time-out (32 bit
  // times of silence) hands them over.
  const shortEnd = terminal.send('a\n');
  board.runUntil(shortEnd + 2 * MS);
  assert.equal(terminal.text, 'A\n');
  const bit = 1e9 / 115200;
  const echoStart = terminal.received[0].ns - shortEnd;
  assert.ok(echoStart > 30 * bit && echoStart < 40 * bit, `echo ${(echoStart / bit).toFixed(1)} bit times after the last stop bit`);
  // A burst back to back, 160 bytes: the receive interrupt drains the FIFO while it comes.
  const burst = 'the quick brown fox jumps over the lazy dog 0123456789\n'.repeat(3).slice(0, 159) + '\n';
  const start = board.ns;
  const end = terminal.send(burst);
  board.runUntil(end + 5 * MS);
  assert.equal(terminal.text, 'A\n' + burst.toUpperCase());
  assert.ok(terminal.received[2].ns < start + 40 * 10 * bit, 'the echo is under way while the burst still comes');
  assert.deepEqual(terminal.violations, []);
  const lines = linesWithTimes(host).map((l) => l.text);
  assert.deepEqual(lines, ['line 1: a\r\n', ...burst.split('\n').slice(0, -1).map((l, i) => `line ${i + 2}: ${l}\r\n`)]);
  assert.deepEqual(board.pads.conflicts, []);
  assert.deepEqual(board.resets.heldAccesses, [], 'no register touched while the UART is held in reset');
  assert.equal(board.halted, null);
});

test('serial1_echo: a break and a frame with a low stop bit are dropped, and the bytes after them come through', () => {
  const { board, host } = bootWithUsb('serial1_echo', { host: false });
  const terminal = board.attach(new UartTerminal({ tx: 0, rx: 1, baud: 115200 }));
  board.runUntil(20 * MS);
  terminal.received.length = 0;
  const bit = 1e9 / 115200;
  let t = board.ns;
  terminal.line.at(t, 0).at(t + 25 * bit, 1); // a break: low for two and a half frames
  t += 40 * bit;
  // 'A' with its stop bit low, then the line back high a bit later.
  [0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1].forEach((level, i) => terminal.line.at(t + i * bit, level));
  const end = terminal.send('ok\n', { atNs: t + 20 * bit });
  board.runUntil(end + 2 * MS);
  assert.equal(terminal.text, 'OK\n');
  assert.ok(board.uart.uarts[0].ris & (1 << 9), 'the UART saw the break (UARTRIS.BERIS)');
  assert.ok(board.uart.uarts[0].ris & (1 << 7), 'and a framing error (UARTRIS.FERIS)');
  assert.equal(host, null);
});

test('Serial1.flush returns once the last stop bit has left the pin, not when the FIFO empties', () => {
  const { board, host, terminal } = probe(9600);
  command(board, host, 'B 9600');
  assert.equal(command(board, host, 'S 0123456789abcdefghij'), 'sent 20');
  const reply = command(board, host, 'F');
  const us = Number(reply.replace('flushed at ', ''));
  const lastStopEnd = terminal.received.at(-1).ns + 10 * 1e9 / 9600;
  assert.equal(terminal.text, '0123456789abcdefghij');
  assert.ok(us * 1000 >= lastStopEnd - 1000, `flush returned at ${us} us, the stop bit ended at ${lastStopEnd / 1000} us`);
  assert.ok(us * 1000 < lastStopEnd + 20e3, `flush returned ${(us * 1000 - lastStopEnd) / 1000} us late`);
});

test('Serial1.write with interrupts off: 300 bytes, more than the FIFO and the ring hold, all sent, none lost', () => {
  const { board, host, terminal } = probe(115200);
  command(board, host, 'B 115200');
  assert.equal(command(board, host, 'M 300'), 'sent 300');
  board.runFor(20 * MS); // the last 160 left the ring and the FIFO after write returned
  const expected = Array.from({ length: 300 }, (_, i) => String.fromCharCode(97 + (i % 26))).join('');
  assert.equal(terminal.text, expected);
  assert.deepEqual(terminal.violations, []);
});

test('Serial1 refuses what the UART cannot make: the port stays closed, writes return 0, nothing on the pins', () => {
  const { board, host, terminal } = probe(9600);
  const cases = [
    { begin: 'B 0', result: 'closed' },
    { begin: 'B 190', result: 'closed' }, // the divisor past IBRD's 16 bits
    { begin: 'B 191', result: 'open', baud: 191 }, // 200 MHz / (16 x 65445.03)
    { begin: 'B 12500000', result: 'open', baud: 12500000 }, // divisor 1
    { begin: 'B 13000000', result: 'closed' },
    { begin: 'B 9600 0x18', result: 'closed' }, // no such config
    { begin: 'B 9600 0x03', result: 'open', baud: 9600 }, // SERIAL_8N1
  ];
  for (const { begin, result, baud } of cases) {
    command(board, host, 'B 9600');
    const t = board.ns;
    assert.equal(command(board, host, begin), result, begin);
    if (result === 'closed') {
      assert.equal(command(board, host, 'S x'), 'sent 0', begin);
      board.runFor(3 * MS);
      assert.deepEqual(board.trace.drivenEdges(TX).filter((e) => e.ns > t && e.level === '0'), [], `${begin}: no frame`);
      assert.equal(board.mcu.gpio[TX].functionSelect, 31, `${begin}: TX let go`);
    } else {
      terminal.baudOf = () => baud;
      const before = terminal.received.length;
      assert.equal(command(board, host, 'S Z'), 'sent 1', begin);
      board.runFor(3 * MS + 12 * 1e9 / baud);
      assert.deepEqual(terminal.received.slice(before).map((f) => f.value), [0x5a], begin);
    }
  }
  assert.deepEqual(terminal.violations, []);
  assert.equal(board.halted, null);
});

test('the virtual board\'s UART sends nothing without clk_peri or while held in RESETS, and carries on when they are back', () => {
  // The test stands in for a firmware that stops the clock or resets the block under Serial1.
  const CLK_PERI_CTRL = 0x40008048, RESETS_RESET = 0x4000c000, SET = 0x2000, CLR = 0x3000;
  const ENABLE = 1 << 11, UART0 = 1 << 22;
  const { board, host, terminal } = probe(115200);
  command(board, host, 'B 115200');
  const mcu = board.mcu;
  const quiet = (what) => {
    const t = board.ns;
    assert.equal(command(board, host, 'S Q'), 'sent 1', what);
    board.runFor(2 * MS);
    assert.deepEqual(board.trace.drivenEdges(TX).filter((e) => e.ns > t), [], `${what}: nothing on TX`);
  };
  mcu.writeUint32(CLK_PERI_CTRL + CLR, ENABLE);
  quiet('clk_peri stopped');
  mcu.writeUint32(CLK_PERI_CTRL + SET, ENABLE);
  board.runFor(1 * MS);
  assert.equal(terminal.text, 'Q', 'the waiting character leaves once clk_peri runs again');
  mcu.writeUint32(RESETS_RESET + SET, UART0);
  assert.equal(mcu.readUint32(0x4000c008) & UART0, 0, 'RESET_DONE shows it held');
  quiet('UART0 held in reset');
  mcu.writeUint32(RESETS_RESET + CLR, UART0);
  assert.equal(command(board, host, 'B 115200'), 'open');
  assert.equal(command(board, host, 'S R'), 'sent 1');
  board.runFor(1 * MS);
  assert.equal(terminal.text, 'QR', 'the reset lost what it held; begin() brings the port back');
  assert.deepEqual(terminal.violations, []);
});


// A peripheral input with no GPIO routed to it reads 0 (2.19.2): a receiver enabled before its
// pin is routed and pulled up starts on a low line, and at 3 Mbaud (a bit 66.7 cycles) the start
// bit it finds there is still low at mid-bit. Under either reading of a receiver that starts on
// a low line, begin() with RX idle high receives nothing.
for (const reading of ['start', 'idle']) {
  for (const wired of ['a terminal holding RX high', 'RX unwired, on the pad\'s pull-up']) {
    test(`Serial1.begin(3000000) with ${wired} receives no byte (a receiver starting on a low line: '${reading}')`, () => {
      const { board, host } = bootWithUsb('uart_probe');
      board.uart.lowLineAtStart = reading;
      const terminal = wired.startsWith('a terminal') ? board.attach(new UartTerminal({ tx: TX, rx: 1, baud: 3000000 })) : null;
      host.connect();
      host.openPort();
      assert.equal(command(board, host, 'B 3000000'), 'open');
      board.runFor(1 * MS); // well past the receive time-out (32 bit times)
      assert.equal(command(board, host, 'R'), 'got 0');
      assert.equal(board.uart.uarts[0].ris & (1 << 7), 0, 'no framing error either (UARTRIS.FERIS)');
      assert.equal(board.pads.levelOf(1), 1, 'RX idles high');
      if (terminal) assert.deepEqual(terminal.violations, []);
      assert.deepEqual(board.resets.heldAccesses, []);
    });
  }
}

// The NVIC keeps an interrupt pending after its source drops (ARMv6-M). Sixteen characters reach
// the receive FIFO's interrupt level (half full) with the last one's stop bit sampled just after
// end() has masked interrupts to hold UART0 in reset: the handler must not run afterwards on the
// held block.
test('Serial1.end() with the receive interrupt raised in its last moments: no access to the held UART follows', () => {
  const UART0_RESET = 1 << 22, UART0_IRQ = 20, BAUD = 3000000;
  const start = () => {
    const { board, host } = bootWithUsb('uart_probe');
    const terminal = board.attach(new UartTerminal({ tx: TX, rx: 1, baud: BAUD }));
    host.connect();
    host.openPort();
    assert.equal(command(board, host, `B ${BAUD}`), 'open');
    // When the reset is written, and when interrupts were last masked (PRIMASK) before it.
    let heldAt = null, maskedAt = null;
    board.resets.watchers.push({ bit: UART0_RESET, onChange: (held) => { if (held && heldAt === null) heldAt = board.ns; } });
    const core = board.mcu.core;
    let pm = core.PM;
    Object.defineProperty(core, 'PM', {
      get: () => pm,
      set: (v) => {
        if (v && !pm && heldAt === null) maskedAt = board.ns;
        pm = v;
      },
    });
    return { board, host, terminal, heldAt: () => heldAt, maskedAt: () => maskedAt };
  };
  // end() asked for 100 us after begin(), time for the sixteen frames (53 us) before it.
  const end = (board, host, beganAt) => {
    board.runUntil(beganAt + 100e3);
    assert.equal(command(board, host, 'E'), 'ended');
  };
  // Where end() holds the UART in reset, with nothing received (the run is the same to that point).
  const dry = start();
  const beganAt = dry.board.ns;
  end(dry.board, dry.host, beganAt);
  const heldAt = dry.heldAt(), maskedAt = dry.maskedAt();
  assert.ok(heldAt > beganAt + 100e3 && maskedAt < heldAt && maskedAt > heldAt - 500, `masked ${heldAt - maskedAt} ns before the reset`);

  const { board, host, terminal } = start();
  assert.equal(board.ns, beganAt);
  const u = board.uart.uarts[0];
  // The stop bit's sample (8 + 9 x 16 baud16 ticks after the start edge is seen) on the second
  // tick after interrupts are masked.
  const sampleTick = u.tickAtOrAfter(maskedAt) + 1;
  const edge16 = u.tickNs(sampleTick - 8 - 9 * 16);
  const frameNs = 10 * 1e9 / BAUD;
  terminal.send('0123456789abcdef', { atNs: edge16 - 15 * frameNs });
  const core = board.mcu.core;
  const raised = [];
  const setInterrupt = core.setInterrupt;
  core.setInterrupt = (irq, value) => {
    if (irq === UART0_IRQ && value && !(core.irqLines & (1 << irq))) raised.push({ ns: board.ns, masked: core.PM });
    setInterrupt.call(core, irq, value);
  };
  end(board, host, beganAt);
  assert.deepEqual(raised, [{ ns: raised[0]?.ns, masked: true }], 'UART0_IRQ raised once, with interrupts masked');
  assert.ok(raised[0].ns > maskedAt && raised[0].ns < heldAt, `raised ${raised[0].ns - maskedAt} ns after the mask, ${heldAt - raised[0].ns} ns before the reset`);
  board.runFor(1 * MS);
  assert.deepEqual(board.resets.heldAccesses, [], 'no register touched while the UART is held in reset');
  assert.equal(board.halted, null);
});
