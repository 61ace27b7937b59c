// gdb on the virtual board: Debian's gdb-multiarch in batch mode against `sim/cli.js --gdb`.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { networkInterfaces, tmpdir } from 'node:os';
import { join } from 'node:path';
import { asUser, imagePath, ROOT } from './helpers.js';
import { KNOB_MIDDLE } from '../../sim/parts/knob.js';
import { findSymbol, readSymbols } from '../../sim/symbols.js';

const TIMERAWL = 0x40054028; // the microsecond counter's low word, read without latching
const HANG_GUARD_MS = 5 * 60 * 1000; // a stuck gdb fails the test instead of holding CI

// Starts the command line on an image (a name under the build, or a path) with --gdb on a port
// the system picks; `listening` resolves with the port.
function simWithGdb(image, ...args) {
  const path = image.includes('/') ? image : imagePath(image);
  return waitForGdb(spawn('node', [join(ROOT, 'sim', 'cli.js'), path, '--gdb', '0', '--plain', ...args]));
}

// `make debug P=IMAGE` as a user runs it: the image built for gdb in build/debug, then the board
// waiting for gdb on a port the system picks.
function makeDebug(image, ...args) {
  const [cmd, argv, options] = asUser('make', ['debug', `P=${image}`, 'GDB_PORT=0', `ARGS=--plain ${args.join(' ')}`]);
  return waitForGdb(spawn(cmd, argv, options));
}
const debugElf = (image) => join(ROOT, 'build', 'debug', `${image}.elf`);

function waitForGdb(child) {
  let out = '';
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve({ code, out })));
  const listening = new Promise((resolve, reject) => {
    child.stdout.on('data', (d) => {
      out += d;
      const m = /127\.0\.0\.1:(\d+)/.exec(out);
      if (m) resolve(Number(m[1]));
    });
    child.on('exit', () => reject(new Error(`sim/cli.js ended before listening:\n${out}`)));
  });
  child.stderr.on('data', (d) => (out += d));
  return { child, listening, exited };
}

// elf: the image's symbols, or null for none.
function gdb(elf, port, commands) {
  const args = ['-nx', '-batch', '-ex', 'set pagination off', '-ex', `target remote :${port}`];
  for (const c of commands) args.push('-ex', c);
  if (elf) args.push(elf);
  const r = spawnSync('gdb-multiarch', args, { encoding: 'utf8', timeout: HANG_GUARD_MS });
  if (r.error?.code === 'ENOENT') assert.fail('gdb-multiarch is missing: scripts/setup.sh --test installs it');
  return { code: r.status, out: r.stdout + r.stderr };
}

// gdb's value history ('$3 = 1001') in order, and what 'x/wx' printed.
const values = (out) => [...out.matchAll(/^\$\d+ = (.*)$/gm)].map((m) => m[1]);
const words = (out) => [...out.matchAll(/^0x[0-9a-f]+:\s+(0x[0-9a-f]+)$/gm)].map((m) => Number(m[1]));
const events = (out) => [...out.matchAll(/^(\d+\.\d{3}) s {2}(.*)$/gm)].map((m) => ({ s: Number(m[1]), text: m[2] }));

test('gdb: break on loop, read the sketch\'s variable and registers, step, write, detach; the image runs on', async () => {
  const elf = imagePath('busy_loop', 'elf');
  const symbols = readSymbols(elf);
  const loop = symbols.get('_Z4loopv'); // loop(), as the C++ compiler names it
  const loopStart = loop.value & ~1;
  const stackTop = findSymbol(symbols, '__stack_top').value;
  const sim = simWithGdb('busy_loop', '--seconds', '0.35');
  const port = await sim.listening;
  const { code, out } = gdb(elf, port, [
    'break loop',
    'continue',
    'print passes',
    `x/wx ${TIMERAWL}`,
    `x/wx ${TIMERAWL}`,
    'continue',
    'print passes',
    `x/wx ${TIMERAWL}`,
    'print/x $pc',
    'print/x $sp',
    'stepi',
    'print/x $pc',
    'set var passes = 1000',
    'continue',
    'print passes',
    'detach',
  ]);
  const ran = await sim.exited;
  assert.equal(code, 0, out);

  const at = Number(/Breakpoint 1 at (0x[0-9a-f]+)/.exec(out)?.[1]);
  assert.ok(at >= loopStart && at < loopStart + loop.size, `the breakpoint ${at.toString(16)} is in loop()\n${out}`);
  assert.equal(out.match(/^Breakpoint 1, loop \(\)/gm)?.length, 3, out);
  const [first, second, pc, sp, stepped, written] = values(out);
  assert.deepEqual([first, second, written], ['0', '1', '1001'], 'passes: 0, then one pass later 1, then 1000 written and one more pass');
  assert.equal(Number(pc), at, 'the PC is the breakpoint');
  assert.ok(Number(sp) < stackTop && Number(sp) > stackTop - 4096, `SP ${sp} is on the stack`);
  assert.notEqual(Number(stepped), at, 'stepi moved the PC');
  const [t1, t2, t3] = words(out);
  assert.equal(t2, t1, 'the timer stands still while the core is halted');
  assert.ok(t3 > t2 && t3 - t2 < 1000, `one pass of loop moves it on a little (${t2} -> ${t3} us)`);
  assert.match(out, /\[Inferior 1 \(Remote target\) detached\]/);

  assert.equal(ran.code, 0, ran.out);
  const log = events(ran.out);
  const detached = log.find((e) => e.text === 'gdb: detached, running on');
  assert.ok(detached, ran.out);
  const led = log.filter((e) => e.text.startsWith('GPIO17') && e.s > detached.s);
  assert.deepEqual(led, [
    { s: 0.1, text: 'GPIO17 high' },
    { s: 0.2, text: 'GPIO17 low' },
    { s: 0.3, text: 'GPIO17 high' },
  ], 'after the detach the sketch runs on: the LED shows millis() in tenths of a second');
});

test('gdb: a firmware that stops the board stops gdb with SIGSEGV and the reason, the core left to look at', async () => {
  // Half a lamp_blink: its reset handler (last in the image) is erased flash, a fault loop.
  const whole = readFileSync(imagePath('lamp_blink', 'bin'));
  const half = join(mkdtempSync(join(tmpdir(), 'img-')), 'half.bin');
  writeFileSync(half, whole.subarray(0, whole.length >> 1));
  const sim = simWithGdb(half, '--seconds', '5');
  const port = await sim.listening;
  const { code, out } = gdb(null, port, ['continue', 'print/x $pc', 'print/x $sp', 'detach']);
  const ran = await sim.exited;
  assert.equal(code, 0, out);
  assert.match(out, /board stopped: fault loop: hard fault at PC 0x1000[0-9a-f]{4}: undefined instruction 0xffff 0xffff/);
  assert.match(out, /Program received signal SIGSEGV/);
  const [pc, sp] = values(out).map(Number);
  assert.ok(pc >= 0x20000000 && pc < 0x20042000, `the PC is in the HardFault handler, in SRAM (${pc.toString(16)})`);
  assert.ok(sp >= 0x20000000 && sp <= 0x20042000, `SP ${sp.toString(16)}`);
  assert.equal(ran.code, 3, 'the command line still says the firmware faulted');
});

test('gdb\'s server answers on 127.0.0.1 only, one program at a port', async (t) => {
  const others = Object.values(networkInterfaces()).flat().filter((a) => a.family === 'IPv4' && !a.internal);
  const sim = simWithGdb('lamp_blink');
  const port = await sim.listening;
  const tryConnect = (host) => new Promise((resolve) => {
    const s = connect(port, host, () => {
      s.destroy();
      resolve('connected');
    });
    s.on('error', (e) => resolve(e.code));
  });
  try {
    if (!others.length) t.skip('this machine has no address but loopback');
    for (const a of others) assert.equal(await tryConnect(a.address), 'ECONNREFUSED', a.address);
    assert.equal(await tryConnect('127.0.0.1'), 'connected');
    const second = spawnSync('node', [join(ROOT, 'sim', 'cli.js'), 'lamp_blink', '--gdb', String(port)], { encoding: 'utf8' });
    assert.equal(second.status, 1);
    assert.match(second.stderr, new RegExp(`--gdb ${port}: cannot listen on 127\\.0\\.0\\.1 \\(EADDRINUSE\\)`));
  } finally {
    sim.child.kill('SIGINT');
    await sim.exited;
  }
});

// The sketches of the six programs, as make debug builds them.
const SKETCHES = [
  { image: 'knob_tone', sketch: 'knob_tone' },
  { image: 'knob_monitor', sketch: 'knob_monitor' },
  { image: 'lamp_blink', sketch: 'lamp_blink' },
  { image: 'rgb_cycle', sketch: 'rgb_cycle' },
  { image: 'rgb_cycle_alt', sketch: 'rgb_cycle' },
  { image: 'pin_sweep', sketch: 'pin_sweep' },
];
const sketchSource = (sketch) => readFileSync(join(ROOT, sketch, `${sketch}.ino`), 'utf8').split('\n');

// The lines of a sketch that hold its functions' code: inside a function's braces, and neither
// blank, a comment nor a closing brace alone.
function codeLines(sketch) {
  const lines = [];
  let depth = 0;
  sketchSource(sketch).forEach((text, i) => {
    const bare = text.replace(/\/\/.*$/, '').trim();
    if (depth > 0 && bare && bare !== '}') lines.push(i + 1);
    for (const c of bare) depth += c === '{' ? 1 : c === '}' ? -1 : 0;
  });
  return lines;
}
const loopFirstLine = (sketch) => {
  const opens = sketchSource(sketch).findIndex((l) => /^void loop\(\)/.test(l)) + 1;
  return codeLines(sketch).find((n) => n > opens);
};
// gdb's 'Breakpoint N at 0x…: file F, line L.' as [basename of F, L], in order.
const breakpointLines = (out) =>
  [...out.matchAll(/^Breakpoint \d+ at 0x[0-9a-f]+: file (.*), line (\d+)\.$/gm)].map((m) => [m[1].split('/').pop(), Number(m[2])]);

for (const { image, sketch } of SKETCHES) {
  test(`make debug P=${image}: break loop stops at loop's first line, and each line of the sketch takes a breakpoint`, async () => {
    const sim = makeDebug(image, '--seconds', '5');
    const port = await sim.listening;
    const lines = codeLines(sketch);
    const { code, out } = gdb(debugElf(image), port, ['break loop', 'continue', ...lines.map((n) => `break ${sketch}.ino:${n}`), 'kill']);
    await sim.exited;
    assert.equal(code, 0, out);
    const first = loopFirstLine(sketch);
    const file = `${sketch}.ino`;
    assert.match(out, new RegExp(`^Breakpoint 1, loop \\(\\) at .*/${file}:${first}$`, 'm'), out);
    assert.deepEqual(breakpointLines(out), [[file, first], ...lines.map((n) => [file, n])], out);
  });
}

// Arduino's map(), in integers.
const map = (x, inLow, inHigh, outLow, outHigh) => Math.trunc(((x - inLow) * (outHigh - outLow)) / (inHigh - inLow)) + outLow;
// Where the sketch's locals are read (the first line holding AT), and what they hold there with
// the knob at its middle.
const LOCALS = [
  { image: 'knob_tone', at: 'tone(1, freq, 0);', values: { value: KNOB_MIDDLE, freq: map(KNOB_MIDDLE, 0, 4095, 120, 2000) } },
  { image: 'knob_monitor', at: 'delay(150);', values: { value: KNOB_MIDDLE >> 2 } }, // at analogRead's default 10 bits
];

for (const { image, at, values: expected } of LOCALS) {
  test(`make debug P=${image}: the sketch's locals read at '${at}'`, async () => {
    const line = sketchSource(image).findIndex((l) => l.includes(at)) + 1;
    const sim = makeDebug(image, '--seconds', '5');
    const port = await sim.listening;
    const names = Object.keys(expected);
    const { code, out } = gdb(debugElf(image), port, [`break ${image}.ino:${line}`, 'continue', ...names.map((n) => `print ${n}`), 'kill']);
    await sim.exited;
    assert.equal(code, 0, out);
    assert.match(out, new RegExp(`^Breakpoint 1, .* at .*/${image}\\.ino:${line}$`, 'm'), out);
    assert.deepEqual(values(out), names.map((n) => String(expected[n])), out);
  });
}

test('the backtrace from loop ends at the reset handler, in the shipped image and in make debug\'s', async () => {
  for (const [what, start, elf] of [
    ['shipped', () => simWithGdb('knob_tone', '--seconds', '5'), imagePath('knob_tone', 'elf')],
    ['make debug', () => makeDebug('knob_tone', '--seconds', '5'), debugElf('knob_tone')],
  ]) {
    const sim = start();
    const port = await sim.listening;
    const { code, out } = gdb(elf, port, ['break loop', 'continue', 'set backtrace past-main on', 'bt', 'kill']);
    await sim.exited;
    assert.equal(code, 0, out);
    const frames = [...out.matchAll(/^#\d+ +(.*)$/gm)].map((m) => m[1]);
    assert.match(frames[0], /^loop \(\)/, `${what}\n${out}`);
    assert.match(frames.at(-1), /reset_handler \(\) at .*\/boot\/reset\.S:\d+$/, `${what}\n${out}`);
    assert.doesNotMatch(out, /Backtrace stopped/, `${what}: the outermost frame ends it, not a guess at the stack`);
  }
});
