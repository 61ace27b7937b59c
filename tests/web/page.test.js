// The page in a real browser (Debian's chromium): each program's pins drawn as they are, in
// simulated time, the knob and the serial port, and clear words for a file that is no image.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, pick, drop, imageBytes, pageNs, SHOTS } from './browser.js';

const MS = 1e6;
const GUARD_MS = 60_000; // against a hang only: the board runs at real time, seconds at most

let view;
before(async () => {
  view = await openPage();
});
after(async () => {
  await view?.close();
});

// Polls fn in the page every 20 ms until done(samples) says enough.
async function watch(page, fn, done) {
  const samples = [];
  const start = Date.now();
  while (!done(samples)) {
    if (Date.now() - start > GUARD_MS) throw new Error(`gave up waiting; saw ${JSON.stringify(samples.slice(-10))}`);
    const s = await page.evaluate(fn);
    if (JSON.stringify(s) !== JSON.stringify(samples.at(-1))) samples.push(s);
    await page.waitForTimeout(20);
  }
  return samples;
}

test('lamp_blink: the LED drawing is lit and dark in turn, each phase 500 ms of simulated time', async () => {
  const { page } = view;
  await pick(page, 'lamp_blink.uf2', imageBytes('lamp_blink'));
  const samples = await watch(page, () => {
    const led = document.getElementById('led');
    return { lit: led.dataset.red, ns: Number(led.dataset.redNs), fill: getComputedStyle(led).fill };
  }, (s) => s.filter((x) => x.ns > 0).length >= 5);
  const changes = samples.filter((x) => x.ns > 0);
  for (const [i, c] of changes.entries()) {
    assert.equal(c.fill, c.lit === 'true' ? 'rgb(255, 0, 0)' : 'rgb(68, 68, 68)', `drawn as the pin says (${i})`);
    // GPIO 17 high (dark) first, a few ms into the run when setup is done, low (lit) 500 ms on.
    const intoSecond = (c.ns % (1000 * MS)) / MS;
    if (c.lit === 'true') assert.ok(intoSecond > 500 && intoSecond < 510, `lit ${intoSecond} ms into a second`);
    else assert.ok(intoSecond < 10, `dark ${intoSecond} ms into a second`);
    if (i === 0) continue;
    assert.notEqual(c.lit, changes[i - 1].lit, 'lit and dark alternate, none missed');
    const phase = c.ns - changes[i - 1].ns;
    assert.ok(Math.abs(phase - 500 * MS) < 0.05 * MS, `phase ${i}: ${phase / MS} ms`);
  }
  await view.shot('lamp_blink');
});

test('rgb_cycle: the pixel on GPIO 11 shows red, green, blue in turn; the board\'s own pixel stays dark', async () => {
  const { page } = view;
  await pick(page, 'rgb_cycle.uf2', imageBytes('rgb_cycle'));
  const seen = [];
  await watch(page, () => {
    const px = document.getElementById('ext-pixel');
    return { colour: px.dataset.colour, pin: px.dataset.pin, fill: getComputedStyle(px).fill,
      own: document.getElementById('board-pixel').dataset.colour };
  }, (s) => {
    const last = s.at(-1);
    if (last && last.colour !== 'none' && seen.at(-1)?.colour !== last.colour) seen.push(last);
    return seen.length >= 4;
  });
  assert.deepEqual(seen.slice(0, 4).map((s) => s.colour), ['#280000', '#002800', '#000028', '#280000']);
  assert.deepEqual(seen.slice(0, 3).map((s) => s.fill), ['rgb(255, 0, 0)', 'rgb(0, 255, 0)', 'rgb(0, 0, 255)']);
  for (const s of seen) {
    assert.equal(s.pin, '11');
    assert.equal(s.own, '#000000', 'nothing powers the board\'s pixel');
  }
  await view.shot('rgb_cycle');
});

test('knob_monitor: its lines appear in the terminal, and follow the slider', async () => {
  const { page } = view;
  await page.fill('#knob', '2048');
  await pick(page, 'knob_monitor.uf2', imageBytes('knob_monitor'));
  await page.waitForFunction(() => /^Pot test started\n(Pot value: \d+\n){3}/.test(document.getElementById('serial').textContent),
    null, { timeout: GUARD_MS });
  const text = await page.textContent('#serial');
  for (const line of text.split('\n').slice(1, 4)) assert.equal(line, 'Pot value: 512');
  await page.fill('#knob', '4095');
  await page.waitForFunction(() => /Pot value: 1023\n(Pot value: 1023\n){2}$/.test(document.getElementById('serial').textContent),
    null, { timeout: GUARD_MS });
  await view.shot('knob_monitor');
});

test('knob_tone: moving the slider, or a key, changes the pitch readout; unmuted, the buzzer sounds it', async () => {
  const { page } = view;
  await page.fill('#knob', '0');
  await pick(page, 'knob_tone.uf2', imageBytes('knob_tone'));
  const pitch = async (hz) => {
    await page.waitForFunction((want) => Math.abs(Number(document.getElementById('pitch').dataset.hz) - want) < want * 1e-3,
      hz, { timeout: GUARD_MS });
    return page.textContent('#pitch');
  };
  assert.match(await pitch(120), /^120\.\d\d Hz$/);
  await page.fill('#knob', '4095');
  assert.match(await pitch(2000), /^(1999\.\d\d|2000\.\d\d) Hz$/);
  // Key 5: half way, map(2048, 0, 4095, 120, 2000) = 1060.
  await page.evaluate(() => document.activeElement.blur());
  await page.keyboard.press('5');
  await pitch(1060);
  assert.equal(await page.inputValue('#knob'), '2048');
  // Muted until the person unmutes it; then it sounds the pitch read out, and follows the knob.
  const sounding = () => page.getAttribute('#mute', 'data-sounding-hz');
  assert.equal(await sounding(), null);
  await page.click('#mute');
  assert.equal(await page.getAttribute('#mute', 'aria-pressed'), 'false');
  assert.equal(Number(await sounding()), Number(await page.getAttribute('#pitch', 'data-hz')));
  await page.fill('#knob', '0');
  await pitch(120);
  await page.waitForFunction(() => Math.abs(Number(document.getElementById('mute').dataset.soundingHz) - 120) < 0.2, null, { timeout: GUARD_MS });
  await view.shot('knob_tone');
  await page.click('#mute');
  assert.equal(await sounding(), null);
});

test('a dropped file that is no image gets the reason in words, and the board runs on', async () => {
  const { page } = view;
  const running = await page.textContent('#image');
  assert.match(running, /^running \w+\.uf2$/);
  const cases = [
    ['notes.uf2', Buffer.alloc(512, 0x41), 'notes.uf2: block 0 is not a UF2 block (bad magic number)'],
    ['half.uf2', imageBytes('lamp_blink').subarray(0, 1024), /^half\.uf2: only 2 of its \d+ UF2 blocks are present \(truncated\?\)$/],
    ['photo.jpg', Buffer.from('not an image'), 'photo.jpg: expected a .uf2 or .bin image'],
    ['empty.uf2', Buffer.alloc(0), 'empty.uf2: the file is empty'],
  ];
  for (const [name, bytes, message] of cases) {
    await drop(page, name, bytes);
    await page.waitForSelector('#message:not([hidden])', { timeout: GUARD_MS });
    const shown = await page.textContent('#message');
    if (typeof message === 'string') assert.equal(shown, message);
    else assert.match(shown, message);
    await view.shot(`bad-${name.replace('.', '-')}`);
    assert.equal(await page.textContent('#image'), running);
  }
  const t = await pageNs(page);
  await page.waitForFunction((was) => Number(document.getElementById('time').textContent.replace(' s', '')) * 1e9 > was + 100e6,
    t, { timeout: GUARD_MS });
  // A good image dropped after them runs, and clears the message.
  await drop(page, 'lamp_blink.uf2', imageBytes('lamp_blink'));
  await page.waitForFunction(() => document.getElementById('message').hidden, null, { timeout: GUARD_MS });
  await page.waitForFunction(() => Number(document.getElementById('led').dataset.redNs) > 0, null, { timeout: GUARD_MS });
});

test('a line typed into the terminal reaches the program: fault_probe\'s "u" faults the board, and the page says so', async () => {
  const { page } = view;
  await pick(page, 'fault_probe.uf2', imageBytes('fault_probe'));
  await page.waitForFunction(() => document.getElementById('usb').textContent.startsWith('port open'), null, { timeout: GUARD_MS });
  assert.equal(await page.isHidden('#message'), true, 'nothing wrong before the line');
  await page.fill('#serial-input', 'u');
  await page.press('#serial-input', 'Enter');
  await page.waitForSelector('#message:not([hidden])', { timeout: GUARD_MS });
  await page.waitForFunction(() => /board stopped/.test(document.getElementById('message').textContent), null, { timeout: GUARD_MS });
  const lines = (await page.textContent('#message')).split('\n');
  assert.match(lines[0], /^\d+\.\d{3} s {2}hard fault at PC 0x[0-9a-f]{8}.*: undefined instruction/);
  assert.match(lines.at(-1), /board stopped: the firmware restarted the board into the USB boot loader$/);
  assert.equal(await page.inputValue('#serial-input'), '', 'the line is sent and the input cleared');
  await view.shot('fault_probe');
});

test('serial1_echo: Serial1\'s text shows in its terminal at the rate set, and a line typed there comes back upper-cased', async () => {
  const { page } = view;
  await pick(page, 'serial1_echo.uf2', imageBytes('serial1_echo'));
  await page.waitForFunction(() => document.getElementById('serial1').textContent === 'serial1_echo: send me a line\n',
    null, { timeout: GUARD_MS });
  assert.equal(await page.textContent('#serial1-baud'), '115207 baud');
  // Lines shown on USB before the host opens the port are dropped, as on a board.
  await page.waitForFunction(() => document.getElementById('usb').textContent.startsWith('port open'), null, { timeout: GUARD_MS });
  await page.fill('#serial1-input', 'hello, uart');
  await page.press('#serial1-input', 'Enter');
  await page.waitForFunction(() => document.getElementById('serial1').textContent.endsWith('HELLO, UART\n'), null, { timeout: GUARD_MS });
  // The example shows each line on the USB port too.
  await page.waitForFunction(() => document.getElementById('serial').textContent === 'line 1: hello, uart\n', null, { timeout: GUARD_MS });
  assert.equal(await page.inputValue('#serial1-input'), '');
  await view.shot('serial1_echo');
});

test('pin_sweep: the pixel drawn follows the program from pin to pin, lit red on each', async () => {
  const { page } = view;
  await pick(page, 'pin_sweep.uf2', imageBytes('pin_sweep'));
  const lit = [];
  await watch(page, () => {
    const px = document.getElementById('ext-pixel');
    return { pin: px.dataset.pin, colour: px.dataset.colour, label: document.getElementById('ext-pin').textContent };
  }, (s) => {
    const last = s.at(-1);
    if (last && /^#[1-9A-F][0-9A-F]0000$/.test(last.colour) && lit.at(-1)?.pin !== last.pin) lit.push(last);
    return lit.length >= 3;
  });
  assert.deepEqual(lit.map((l) => l.pin), ['0', '1', '2']);
  assert.deepEqual(lit.map((l) => l.label), ['GPIO 0', 'GPIO 1', 'GPIO 2']);
  await view.shot('pin_sweep');
});

test('in a phone-sized window everything fits its width', async () => {
  const { page } = view;
  await page.setViewportSize({ width: 390, height: 844 });
  try {
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth), 'no sideways scrolling');
    for (const id of ['drawing', 'knob', 'mute', 'serial', 'serial-input', 'serial1', 'serial1-input', 'analyser', 'file']) {
      const box = await page.evaluate((i) => {
        const el = document.getElementById(i);
        const r = (el.type === 'file' ? el.parentElement : el).getBoundingClientRect();
        return { left: r.left, right: r.right, width: r.width, height: r.height };
      }, id);
      assert.ok(box.left >= 0 && box.right <= 390 && box.width > 0 && box.height > 0, `${id}: ${JSON.stringify(box)}`);
    }
    await page.screenshot({ path: `${SHOTS}/phone.png`, fullPage: true });
  } finally {
    await page.setViewportSize({ width: 1280, height: 800 });
  }
});

test('the page asks nothing of the network but its own server, and throws no error', async () => {
  assert.ok(view.requests.length >= 4, view.requests.join(' '));
  for (const r of view.requests) assert.ok(r.startsWith(view.url), r);
  assert.deepEqual(view.errors, []);
});
