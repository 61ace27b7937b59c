// The virtual board's command line in its plain mode, as a script or CI would use it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { imagePath, ROOT } from './helpers.js';

const CLI = join(ROOT, 'sim', 'cli.js');

function sim(...args) {
  const r = spawnSync('node', [CLI, ...args], { encoding: 'utf8' });
  return { code: r.status, out: r.stdout, err: r.stderr };
}

// "1.001 s  text" lines -> [{ s, text }]
function events(out) {
  return out
    .split('\n')
    .map((l) => /^(\d+\.\d{3}) s {2}(.*)$/.exec(l))
    .filter(Boolean)
    .map((m) => ({ s: Number(m[1]), text: m[2] }));
}

test('plain mode: lamp_blink toggles the LED every half second', () => {
  const { code, out } = sim('lamp_blink', '--plain', '--fast', '--seconds', '2.2');
  assert.equal(code, 0);
  const led = events(out).filter((e) => e.text.startsWith('GPIO17'));
  assert.deepEqual(led.map((e) => e.text), ['GPIO17 low', 'GPIO17 high', 'GPIO17 low', 'GPIO17 high', 'GPIO17 low', 'GPIO17 high']);
  const t0 = led[1].s;
  assert.ok(t0 < 0.01, `the loop starts within 10 ms (${t0} s)`);
  assert.deepEqual(led.slice(1).map((e) => Number((e.s - t0).toFixed(3))), [0, 0.5, 1, 1.5, 2]);
});

test('plain mode: the pixel programs show their colours on their pins', () => {
  const cases = [
    ['rgb_cycle', 11, ['#280000', '#002800', '#000028']],
    ['rgb_cycle_alt', 12, ['#280000', '#002800', '#000028']],
    ['pin_sweep', 0, ['#FF0000', '#000000']],
  ];
  for (const [program, pin, colours] of cases) {
    const { code, out } = sim(program, '--plain', '--fast', '--seconds', '2.5');
    assert.equal(code, 0, program);
    const seen = events(out)
      .filter((e) => e.text.startsWith(`pixel on GPIO${pin}:`))
      .map((e) => /#[0-9A-F]{6}/.exec(e.text)[0]);
    assert.deepEqual(seen.slice(0, colours.length), colours, program);
  }
});

test('plain mode: knob_tone sounds the pitch its knob sets; the default is the middle, as 50% is', () => {
  const cases = [['0', 0, '120.00 Hz'], [null, 2048, '1060.00 Hz'], ['50%', 2048, '1060.00 Hz'], ['2048', 2048, '1060.00 Hz'], ['100%', 4095, '2000.00 Hz']];
  for (const [knob, raw, pitch] of cases) {
    const { code, out } = sim('knob_tone', '--plain', '--fast', '--seconds', '0.5', ...(knob ? ['--knob', knob] : []));
    assert.equal(code, 0);
    assert.ok(events(out).some((e) => e.text.startsWith('knob: ') && e.text.includes(` ${raw} of 4095 `)), `knob ${knob}: ${out}`);
    // The meter needs one whole period before it can tell a pitch (8.3 ms at 120 Hz).
    const buzzer = events(out).filter((e) => e.text.startsWith('buzzer on GPIO1')).map((e) => e.text);
    const first = buzzer.indexOf(`buzzer on GPIO1: ${pitch}`);
    assert.ok(first >= 0 && first <= 1, `knob ${knob}: ${buzzer.join(', ')}`);
    assert.equal(buzzer.length, first + 1, `knob ${knob}: the pitch holds (${buzzer.join(', ')})`);
  }
});

test('plain mode: knob_monitor\'s serial lines arrive every 150 ms after the start line', () => {
  const { code, out } = sim('knob_monitor', '--plain', '--fast', '--seconds', '1.9', '--knob', '2048');
  assert.equal(code, 0);
  const all = events(out);
  assert.ok(all.some((e) => /^serial: port open at 115200 baud \(Seeed XIAO RP2040 #[0-9A-F]{16}\)$/.test(e.text)), out);
  const lines = all.filter((e) => e.text.startsWith('serial> '));
  assert.deepEqual(lines.map((e) => e.text), ['serial> Pot test started', ...Array(6).fill('serial> Pot value: 512')]);
  const values = lines.slice(1).map((e) => e.s);
  values.slice(1).forEach((s, i) => assert.ok(Math.abs(s - values[i] - 0.15) < 0.0015, `gap ${s - values[i]}`));
});

test('plain mode: text printed before a host opened the port is reported dropped, once, with its byte count', () => {
  // [image, the note expected]: early_print prints 18 bytes at once in setup(); knob_monitor
  // waits a second, long after the port opened.
  const cases = [
    [imagePath('early_print'), 'serial: 18 bytes written before the port opened were dropped (no terminal was listening)'],
    ['knob_monitor', null],
  ];
  for (const [image, note] of cases) {
    const { code, out } = sim(image, '--plain', '--fast', '--seconds', '1.2');
    assert.equal(code, 0, out);
    const all = events(out);
    const notes = all.filter((e) => / dropped/.test(e.text));
    assert.deepEqual(notes.map((e) => e.text), note ? [note] : [], out);
    if (note) {
      const open = all.find((e) => e.text.startsWith('serial: port open'));
      assert.equal(notes[0].s, open.s, 'told when the port opens');
      assert.deepEqual(all.filter((e) => e.text.startsWith('serial> ')).map((e) => e.text), ['serial> printed in loop', 'serial> printed in loop']);
    }
  }
  // A run that ends before any host opened the port says what was dropped so far.
  const { out } = sim(imagePath('early_print'), '--plain', '--fast', '--seconds', '0.05');
  assert.match(out, /^0\.050 s {2}serial: 18 bytes written so far were dropped: no terminal has opened the port yet$/m);
});

test('a bad --knob value is one line naming it and what --knob takes', () => {
  for (const value of ['150%', '4096', 'half', '-1', '12.5']) {
    const { code, out, err } = sim('knob_tone', '--knob', value);
    assert.equal(code, 2, value);
    assert.equal(out, '');
    assert.equal(err, `sim: --knob takes 0..4095 (the converter's reading) or a percentage 0%..100%, not '${value}'\n`);
  }
});

test('--chip-revision: B0/B1 silicon (with the USB erratum) serves the port as B2 does; no other revision', () => {
  const { code, out } = sim('knob_monitor', '--plain', '--fast', '--seconds', '1.2', '--chip-revision', 'b1');
  assert.equal(code, 0);
  assert.ok(events(out).some((e) => e.text === 'serial> Pot test started'), out);
  const bad = sim('knob_monitor', '--chip-revision', 'B3');
  assert.equal(bad.code, 2);
  assert.match(bad.err, /--chip-revision takes B0, B1 or B2, not 'B3'/);
});

test('--flash-times maximum: restart_counter\'s commit waits out the flash\'s maximum erase and program times; no other name is taken', () => {
  const { code, out } = sim(imagePath('restart_counter'), '--plain', '--fast', '--seconds', '0.6', '--flash-times', 'maximum');
  assert.equal(code, 0, out);
  // The count is printed once the commit is done: a 400 ms erase and two 3 ms pages (the count,
  // the header) after the start.
  const first = events(out).find((e) => e.text.startsWith('serial> starts:'));
  assert.equal(first?.text, 'serial> starts: 1', out);
  assert.ok(first.s >= 0.406 && first.s < 0.43, out);
  const bad = sim('restart_counter', '--flash-times', 'slow');
  assert.equal(bad.code, 2);
  assert.match(bad.err, /--flash-times takes typical or maximum, not 'slow'/);
});

test('a VCD of a pixel trace decodes to the same colours in sigrok', (t) => {
  const sigrok = spawnSync('sigrok-cli', ['--version']);
  if (sigrok.error) return t.skip('sigrok-cli is not installed (sudo apt-get install sigrok-cli, or make setup-test)');
  const dir = mkdtempSync(join(tmpdir(), 'vcd-'));
  const vcd = join(dir, 'pixel.vcd');
  const { code, out } = sim('rgb_cycle', '--plain', '--fast', '--seconds', '2.1', '--vcd', vcd);
  assert.equal(code, 0);
  assert.match(out, /wrote .*pixel\.vcd \(GPIO 11/);
  // The long rests between frames are squeezed to 100 us, still over the pixel's latch gap.
  const decoded = execFileSync('sigrok-cli', ['-I', 'vcd:compress=100000', '-i', vcd,
    '-P', 'rgb_led_ws281x:din=GPIO11', '-A', 'rgb_led_ws281x=rgb'], { encoding: 'utf8' });
  assert.deepEqual(decoded.trim().split('\n').map((l) => l.split(': ')[1]), ['#280000', '#002800', '#000028']);
});

// A VCD's wires by name: { name: [{ ns, level }] } (timescale 1 ns).
function vcdWires(text) {
  const names = {};
  for (const m of text.matchAll(/\$var wire 1 (\S+) (\S+) \$end/g)) names[m[1]] = m[2];
  const wires = Object.fromEntries(Object.values(names).map((n) => [n, []]));
  let t = 0;
  for (const line of text.split('\n')) {
    if (line.startsWith('#')) t = Number(line.slice(1));
    else if (/^[01z]\S+$/.test(line) && names[line.slice(1)]) wires[names[line.slice(1)]].push({ ns: t, level: line[0] });
  }
  return wires;
}

test('the VCD holds every part\'s pins by the part\'s id and pin field, also the pins only a part drives', () => {
  const dir = mkdtempSync(join(tmpdir(), 'vcd-'));
  // ping_distance: TRIG from the chip, ECHO from the ranger alone (25 cm: 25 x 58 us, 200 us on).
  const ranger = join(dir, 'ranger.vcd');
  const r = sim(join(ROOT, 'examples', 'ping_distance'), '--plain', '--fast', '--seconds', '0.5', '--vcd', ranger);
  assert.equal(r.code, 0, r.err);
  assert.match(r.out, /wrote .*ranger\.vcd \(GPIO 28; ranger_trig, ranger_echo, 0\.500 s\)/);
  const w = vcdWires(readFileSync(ranger, 'utf8'));
  assert.equal(w.GPIO29, undefined, 'the chip never drives ECHO');
  const falls = (list) => list.filter((e, i) => i > 0 && e.level === '0' && list[i - 1].level === '1').map((e) => e.ns);
  assert.deepEqual(falls(w.ranger_trig), falls(w.GPIO28), 'TRIG as the chip drives it');
  const echo = w.ranger_echo.slice(1);
  assert.ok(echo.length >= 4, JSON.stringify(echo));
  falls(w.ranger_trig).slice(0, echo.length / 2).forEach((fall, i) => {
    assert.deepEqual(echo.slice(2 * i, 2 * i + 2), [{ ns: fall + 200e3, level: '1' }, { ns: fall + 200e3 + 25 * 58e3, level: '0' }]);
  });
  // oled_hello: SDA low while the display acknowledges, when the chip drives nothing on GPIO 6.
  const oled = join(dir, 'oled.vcd');
  assert.equal(sim(join(ROOT, 'examples', 'oled_hello'), '--plain', '--fast', '--seconds', '0.1', '--vcd', oled).code, 0);
  const o = vcdWires(readFileSync(oled, 'utf8'));
  assert.ok(o.screen_sda && o.screen_scl, Object.keys(o).join(' '));
  const levelAt = (list, ns) => list.filter((e) => e.ns <= ns).at(-1)?.level;
  const acks = o.screen_sda.filter((e) => e.level === '0' && levelAt(o.GPIO6, e.ns) !== '0');
  assert.ok(acks.length > 10, `the display's own lows on SDA: ${acks.length}`);
});

test('clear errors for an unknown program, a missing image and a malformed one', () => {
  const unknown = sim('no_such_program');
  assert.equal(unknown.code, 1);
  assert.match(unknown.err, /unknown program 'no_such_program'; the programs are: knob_tone/);

  const dir = mkdtempSync(join(tmpdir(), 'img-'));
  const missing = sim(join(dir, 'gone.uf2'));
  assert.equal(missing.code, 1);
  assert.match(missing.err, /gone\.uf2: no such image/);

  const bad = join(dir, 'bad.uf2');
  writeFileSync(bad, Buffer.alloc(700, 1));
  const malformed = sim(bad);
  assert.equal(malformed.code, 1);
  assert.match(malformed.err, /not a whole number of 512-byte UF2 blocks/);

  const usage = sim('lamp_blink', '--seconds');
  assert.equal(usage.code, 2);
  assert.match(usage.err, /--seconds needs a value/);
  assert.equal(sim('--help').code, 0);
});

test('a truncated image stops the run with the reason, and the exit status says the firmware faulted', () => {
  // Half a lamp_blink: stage 2 and the vector table are there, the reset handler (last in the
  // image) is erased flash, which is no instruction.
  const whole = readFileSync(imagePath('lamp_blink', 'bin'));
  const dir = mkdtempSync(join(tmpdir(), 'img-'));
  const half = join(dir, 'half.bin');
  writeFileSync(half, whole.subarray(0, whole.length >> 1));
  const { code, out } = sim(half, '--plain', '--fast', '--seconds', '10');
  assert.equal(code, 3, out);
  const all = events(out);
  assert.match(all.find((e) => e.text.startsWith('hard fault'))?.text ?? out, /^hard fault at PC 0x1000[0-9a-f]{4}: undefined instruction 0xffff 0xffff$/);
  const stopped = all.find((e) => e.text.startsWith('board stopped: '));
  assert.ok(stopped && stopped.s < 10, `it stops by itself: ${out}`);
  assert.match(stopped.text, /^board stopped: fault loop: /);
});

test('an output file that cannot be written is reported before the run starts', () => {
  const dir = mkdtempSync(join(tmpdir(), 'out-'));
  const cases = [
    ['--vcd', join(dir, 'no-such-folder', 'pins.vcd'), /there is no folder .*no-such-folder/],
    ['--register-trace', dir, /it is a folder/],
  ];
  for (const [option, path, why] of cases) {
    const { code, out, err } = sim('lamp_blink', '--plain', '--fast', '--seconds', '2', option, path);
    assert.equal(code, 1, option);
    assert.equal(out, '', `${option}: the run never started`);
    assert.match(err, new RegExp(`^sim: ${option} .*: cannot write it \\(`), option);
    assert.match(err, why, option);
  }
});

test('--flash FILE: what a sketch keeps in EEPROM survives the next run, and another image flashed in between; a file that is no flash is refused', () => {
  const dir = mkdtempSync(join(tmpdir(), 'flash-'));
  const kept = join(dir, 'board.flash');
  const counter = imagePath('restart_counter');
  const starts = () => {
    const { code, out } = sim(counter, '--plain', '--fast', '--seconds', '1.2', '--flash', kept);
    assert.equal(code, 0, out);
    assert.match(out, /kept the flash in /);
    return events(out).find((e) => e.text.startsWith('serial> starts:'))?.text;
  };
  assert.equal(starts(), 'serial> starts: 1', 'a fresh flash');
  assert.equal(starts(), 'serial> starts: 2');
  // Flashing another program erases only its own sectors, as the boot loader does.
  assert.equal(sim('lamp_blink', '--plain', '--fast', '--seconds', '0.6', '--flash', kept).code, 0);
  assert.equal(starts(), 'serial> starts: 3');
  // And without --flash every run starts from an erased flash.
  assert.match(sim(counter, '--plain', '--fast', '--seconds', '1.2').out, /serial> starts: 1\r?\n/);

  writeFileSync(join(dir, 'short.flash'), 'not a flash');
  const bad = sim(counter, '--plain', '--seconds', '1', '--flash', join(dir, 'short.flash'));
  assert.equal(bad.code, 1);
  assert.equal(bad.out, '');
  assert.match(bad.err, /short\.flash: 11 bytes is not a kept flash \(2097152 bytes\)/);
});
