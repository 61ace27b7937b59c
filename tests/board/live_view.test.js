// The command line's live view: keys turn the knob, the keys line says what they do, the title
// gives the speed against real time (and why it is slow), the pins line names every pin's use.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { boot, drivenEdges, imagePath, ROOT } from './helpers.js';
import { keysLine, PartKeys, readKeys } from '../../sim/front-ends/live-keys.js';
import { pinsProbe } from '../../sim/front-ends/probes.js';
import { readSymbols } from '../../sim/symbols.js';
import { slowNote } from '../../sim/wall-clock.js';
import { LEVEL } from '../../sim/trace.js';

test('every key in one read counts: repeats, arrows side by side, and quit stops the rest', () => {
  // [what one read holds, the knob before, the knob after, quit]; a step is 1/64 of 4096.
  const cases = [
    ['+++', 2048, 2240, false],
    ['\x1b[C\x1b[C', 2048, 2176, false],
    ['\x1b[A', 2048, 2112, false],
    ['\x1b[B\x1b[B', 2048, 1920, false],
    ['\x1bOA\x1bOD', 2048, 2048, false], // application cursor mode: up, then left
    ['\x1b[D-', 100, 0, false], // stops at the end of the travel
    ['=+', 4090, 4095, false],
    ['9+', 0, 3750, false],
    ['5', 100, 2048, false],
    ['\x1b[F', 0, 4095, false],
    ['+q+', 2048, 2112, true],
    ['x\x1b[Z', 2048, 2048, false], // keys that mean nothing here
  ];
  for (const [chunk, before, after, quit] of cases) {
    assert.deepEqual(readKeys(chunk, before), { raw: after, quit }, JSON.stringify(chunk));
  }
});

test('the keys line offers the keys that work now: the knob only with a knob, Tab once Serial1 runs', () => {
  const cases = [
    [{ knob: true }, /^arrows or -\/\+ turn the knob, 0\.\.9 set it to 0%\.\.90%, f full; q or Ctrl-C stops$/],
    [{}, /^q or Ctrl-C stops$/],
    [{ serial1: true }, /^Tab types into Serial1; q or Ctrl-C stops$/],
    [{ knob: true, serial1: true, typing: true }, /^typing into Serial1 RX \(GPIO 1\).*Tab gives the keys back; Ctrl-C stops$/],
    [{ knob: true, keys: false }, /^Ctrl-C stops \(keys are read only from a terminal\)$/],
  ];
  for (const [state, line] of cases) assert.match(keysLine(state), line, JSON.stringify(state));
});

test('wired parts\' keys: 1..9 press and release the buttons in the file\'s order, the arrows turn the pot p picked, and the keys line says so', () => {
  const pot = (id, raw) => ({ id, raw, set(v) { this.raw = v; } });
  const button = (id) => ({ id, presses: [], toggle(ns) { this.presses.push(ns); } });
  const [knob, dial] = [pot('knob', 2048), pot('dial', 0)];
  const [go, stop] = [button('go'), button('stop')];
  const keys = new PartKeys({ pots: [knob, dial], buttons: [go, stop] });
  assert.equal(keys.read('1\x1b[A', 5), false);
  assert.deepEqual([go.presses, stop.presses, knob.raw], [[5], [], 2112]);
  assert.equal(keys.read('p\x1b[A\x1b[A25', 7), false, 'p, two steps up, the second button, 5 (no tenth button: nothing)');
  assert.deepEqual([go.presses, stop.presses, knob.raw, dial.raw], [[5], [7], 2112, 128]);
  assert.equal(keys.read('2q1', 9), true, 'the keys after q do nothing');
  assert.deepEqual([stop.presses, go.presses], [[7, 9], [5]]);
  assert.equal(keysLine({ knob: true, pot: 'dial', pots: 2, buttons: ['go', 'stop'] }),
    '1..2 press/release go, stop; arrows or -/+ turn dial, f full; p picks the next pot; q or Ctrl-C stops');
  // Without buttons the digits set the pot, as for the knob alone.
  const alone = new PartKeys({ pots: [pot('knob', 0)] });
  alone.read('5', 0);
  assert.equal(alone.pots[0].raw, 2048);
  assert.equal(keysLine({ knob: true, buttons: ['go'] }), '1 press/release go; arrows or -/+ turn the knob, f full; q or Ctrl-C stops');
});

test('a board slower than real time says why: a core that never sleeps, or a computer that cannot keep up', () => {
  const cases = [
    [{ speed: 0.1, awake: 1 }, /never sleeps .*runs every instruction/],
    [{ speed: 0.5, awake: 0.2 }, /cannot keep up/],
    [{ speed: 1, awake: 1 }, null], // a busy core that still keeps to the wall clock
    [{ speed: 12.5, awake: 0.01 }, null],
  ];
  for (const [pace, note] of cases) {
    if (note) assert.match(slowNote(pace), note, JSON.stringify(pace));
    else assert.equal(slowNote(pace), null, JSON.stringify(pace));
  }
});

test('the pins line names each pin\'s use: a PIO program, PWM, an output and its LED colour, a bus role', () => {
  const cases = [
    ['knob_tone', /^GPIO1 tone \(PIO0 state machine 0\)$/],
    ['rgb_cycle', /^GPIO11 WS2812 pixel driver \(PIO0 state machine 0\)$/],
    ['lamp_blink', /^GPIO17 output (high \(red LED off\)|low \(red LED on\))$/],
    ['rgb_led', /^GPIO16 output (high|low) \(green LED (off|on)\), GPIO17 output (high|low) \(red LED (off|on)\), GPIO25 output (high|low) \(blue LED (off|on)\)$/],
    ['serial1_echo', /^GPIO0 UART0 TX \(sends\), GPIO1 UART0 RX \(receives\)$/],
    ['i2c_eeprom', /^GPIO6 I2C1 SDA \(data\), GPIO7 I2C1 SCL \(clock\)$/],
    ['spi_shift_registers', /GPIO2 SPI0 SCK \(clock\), GPIO3 SPI0 TX \(data out\), GPIO4 SPI0 RX \(data in\)$/],
    ['knob_monitor', /^no pin driven$/],
  ];
  for (const [name, line] of cases) {
    const board = boot(name);
    const pins = pinsProbe(board, { symbols: readSymbols(imagePath(name, 'elf')) });
    board.runUntil(300e6);
    assert.match(pins.line(), line, name);
  }
  // Without the image's symbols the program has no name, its place still does.
  const board = boot('knob_tone');
  const pins = pinsProbe(board);
  board.runUntil(300e6);
  assert.equal(pins.line(), 'GPIO1 a PIO program (PIO0 state machine 0)');
});

test('pwm_fade: the duty and frequency shown are those of the wave on the red LED\'s pin', () => {
  const board = boot('pwm_fade');
  const pins = pinsProbe(board);
  // Through the fade, a look a few periods into a step (each step lasts 10 ms).
  for (const ns of [105.5e6, 233.5e6, 407.5e6]) {
    board.runUntil(ns);
    const m = /^GPIO17 PWM ([\d.]+)% high at ([\d.]+) kHz \(red LED on ([\d.]+)% of the time\)$/.exec(pins.line());
    assert.ok(m, pins.line());
    // The last whole period on the pin: rising edge to rising edge.
    const edges = drivenEdges(board, 17);
    const rises = edges.filter((e) => e.level === LEVEL.high);
    const [start, end] = rises.slice(-2).map((e) => e.ns);
    const fall = edges.find((e) => e.ns > start && e.level === LEVEL.low).ns;
    const duty = ((fall - start) / (end - start)) * 100;
    assert.ok(Math.abs(Number(m[1]) - duty) < 0.1, `shown ${m[1]}%, on the pin ${duty}%`);
    assert.equal(Number(m[2]), 1e6 / (end - start), 'kHz');
    assert.ok(Math.abs(Number(m[3]) - (100 - duty)) < 0.1, 'the LED is lit while the pin is low');
  }
});

// The live view on a terminal: `script` gives the command line a pseudo-terminal, and what is
// written to script's input arrives there as typed keys.
function liveView(...args) {
  const child = spawn('script', ['-qfec', `node ${join(ROOT, 'sim', 'cli.js')} ${args.join(' ')}`, '/dev/null'], { cwd: ROOT });
  const view = { screen: '', child };
  const waiters = [];
  child.stdout.on('data', (d) => {
    view.screen += d.toString('utf8');
    for (const w of waiters.splice(0)) w();
  });
  view.exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  view.until = async (what, ok) => {
    const guard = Date.now() + 60e3; // against a hang only
    while (!ok()) {
      assert.ok(Date.now() < guard, `never saw ${what}; the screen ends: ${view.screen.slice(-600)}`);
      await new Promise((resolve) => { waiters.push(resolve); setTimeout(resolve, 200); });
    }
  };
  return view;
}

test('keys typed in the live view turn the knob, several in one go; the keys line and the speed show', async () => {
  const view = liveView('knob_tone', '--fast');
  const knobShown = () => [...view.screen.matchAll(/(\d+) of 4095/g)].at(-1)?.[1];
  try {
    await view.until('the first view', () => knobShown() === '2048');
    assert.match(view.screen, /pins {4}GPIO1 tone \(PIO0 state machine 0\)/);
    assert.match(view.screen, /\n {2}keys {4}arrows or -\/\+ turn the knob, 0\.\.9 set it to 0%\.\.90%, f full; q or Ctrl-C stops\r?\n/);
    await view.until('the speed', () => /t = [\d.]+ s {3}\d+\.\d\dx real time/.test(view.screen));
    assert.doesNotMatch(view.screen, /never sleeps/, 'knob_tone waits in WFI');
    view.child.stdin.write('+++');
    await view.until('the knob at 2240', () => knobShown() === '2240');
    view.child.stdin.write('\x1b[B\x1b[B');
    await view.until('the knob at 2112', () => knobShown() === '2112');
    view.child.stdin.write('q');
    assert.equal(await view.exited, 0);
  } finally {
    view.child.kill();
  }
});

test('a sketch that never sleeps runs slower than real time, and the live view says so and why', async () => {
  const view = liveView(imagePath('busy_loop'));
  try {
    await view.until('the slow note', () => /\n {2}speed {3}slower than real time: the sketch never sleeps/.test(view.screen));
    const speed = Number([...view.screen.matchAll(/t = [\d.]+ s {3}(\d+\.\d\d)x real time/g)].at(-1)[1]);
    assert.ok(speed < 0.95, `${speed}x`);
    // Given as a path (as make sim gives every image), titled by the image's name.
    assert.match(view.screen, /(^|\x1b\[J)busy_loop on the virtual board/);
    view.child.stdin.write('q');
    assert.equal(await view.exited, 0);
  } finally {
    view.child.kill();
  }
});

test('the live view tells of text printed before the port opened, which never arrived', async () => {
  const view = liveView(imagePath('early_print'), '--fast');
  try {
    await view.until('a line from loop()', () => view.screen.includes('| printed in loop'));
    assert.match(view.screen, /\n {2}serial {2}18 bytes written before the port opened were dropped \(no terminal was listening\)\r?\n/);
    assert.doesNotMatch(view.screen, /printed in setup/);
    view.child.stdin.write('q');
    assert.equal(await view.exited, 0);
  } finally {
    view.child.kill();
  }
});

test('the live view draws the displays: the OLED\'s picture in half blocks, the LCD\'s two lines in a box', async () => {
  const plain = (screen) => screen.replace(/\x1b\[[0-9;?]*[A-Za-z]/g, '').split(/\r?\n/);
  const oled = liveView(join(ROOT, 'examples', 'oled_hello'), '--fast');
  try {
    // The border round all 128x64 pixels: its top row and bottom row share a cell row with
    // the blank row inside, so they draw as upper and lower half blocks.
    await oled.until('the OLED\'s border', () => plain(oled.screen).some((l) => /█▄{126}█$/.test(l)));
    const lines = plain(oled.screen);
    const top = lines.findLastIndex((l) => /^ +█▀{126}█$/.test(l));
    assert.ok(top >= 0, 'the top edge');
    const left = lines[top].indexOf('█');
    const picture = lines.slice(top, top + 32).map((l) => l.slice(left));
    assert.match(picture[31], /^█▄{126}█$/);
    for (const row of picture.slice(1, 31)) assert.match(row, /^█.{126}█$/u, 'the sides');
    // "HELLO XIAO!" on page 3 from column 31: the H's columns 0x7f, 0x08 x3, 0x7f over pixel
    // rows 24..31, two to a cell row.
    assert.deepEqual(picture.slice(12, 16).map((r) => r.slice(31, 36)), ['█   █', '█▄▄▄█', '█   █', '▀   ▀']);
    oled.child.stdin.write('q');
    assert.equal(await oled.exited, 0);
  } finally {
    oled.child.kill();
  }
  const lcd = liveView(join(ROOT, 'examples', 'lcd_counter'), '--fast');
  try {
    await lcd.until('the LCD\'s box', () => /│count: \d+ +│/.test(plain(lcd.screen).join('\n')));
    const lines = plain(lcd.screen);
    const box = lines.findLastIndex((l) => /^ +┌─{16}┐$/.test(l));
    assert.ok(box >= 0, 'the box\'s top');
    assert.match(lines[box + 1], /^ +│XIAO counter {4}│$/);
    assert.match(lines[box + 2], /^ +│count: \d+ *│$/);
    assert.match(lines[box + 3], /^ +└─{16}┘$/);
    lcd.child.stdin.write('q');
    assert.equal(await lcd.exited, 0);
  } finally {
    lcd.child.kill();
  }
});

test('[ and ] step a sensor\'s reading by one, s picks the next, and the keys line names the one they step', async () => {
  const { CATALOG } = await import('../../sim/parts/catalog.js');
  const { controlsOf, setValue, valueOf } = await import('../../sim/front-ends/part-controls.js');
  const descriptor = CATALOG.dht22;
  const part = descriptor.create({ id: 'air', pins: { pin: 28 }, settings: { temperature: 79.5, humidity: 40, timing: 'typical', tooSoon: 'silent' } });
  const values = controlsOf({ type: 'dht22', descriptor, part }).map((c) => ({ name: `air ${c.name}`, get: () => valueOf(part, c), set: (v, ns) => setValue(part, c, v, ns) }));
  const keys = new PartKeys({ values });
  assert.equal(keysLine({ value: keys.value.name, values: 2 }), '[ ] lower/raise air temperature, s picks the next; q or Ctrl-C stops');
  keys.read('[[]', 0);
  assert.equal(part.temperature, 78.5);
  keys.read(']]]', 0);
  assert.equal(part.temperature, 80, 'kept inside the sensor\'s range (-40..80 °C)');
  keys.read('s[', 0);
  assert.deepEqual([part.temperature, part.humidity, keys.value.name], [80, 39, 'air humidity']);
});
