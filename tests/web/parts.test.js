// The wired parts on the page: a sketch's parts.json given beside its image (served with an
// example, picked with it, or dropped after it) puts its parts on the board in the worker, and
// the page draws them and works them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { openPage, pick, drop, imageBytes, BUILD, ROOT } from './browser.js';

const GUARD_MS = 60_000; // against a hang only: the board runs at real time, seconds at most
const wiringOf = (name) => readFileSync(join(ROOT, 'examples', name, 'parts.json'));

let view;
before(async () => {
  view = await openPage({
    mounts: [
      { prefix: '/fw/', dir: BUILD, kinds: ['.uf2'] },
      { prefix: '/examples/', dir: join(ROOT, 'examples'), kinds: ['.json'] },
    ],
  });
});
after(async () => {
  await view?.close();
});

test('oled_hello served as an example, with its parts.json: the canvas shows the border round the picture and the text inside', async () => {
  const { page } = view;
  await page.goto(`${view.url}?example=oled_hello`);
  await page.waitForFunction(() => /Ready|ready/.test(document.getElementById('serial').textContent), null, { timeout: GUARD_MS });
  assert.equal(await page.textContent('#parts-file'), 'oled_hello/parts.json');
  const lit = await page.evaluate(() => {
    const canvas = document.querySelector('#part-screen canvas');
    const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    const at = (x, y) => data[(y * canvas.width + x) * 4 + 2] > 128; // a lit pixel is light blue
    // The border's corners and middles, a pixel inside it, the H of HELLO (x 31, rows 24..30).
    const points = [[0, 0], [127, 0], [0, 63], [127, 63], [64, 0], [64, 63], [0, 32], [127, 32], [1, 1], [64, 10], [126, 62], [31, 24], [31, 30], [32, 27], [32, 24]];
    return { size: [canvas.width, canvas.height], lit: points.map(([x, y]) => at(x, y)) };
  });
  assert.deepEqual(lit.size, [128, 64]);
  assert.deepEqual(lit.lit, [true, true, true, true, true, true, true, true, false, false, false, true, true, true, false]);
  await view.shot('oled_hello');
});

test('lcd_counter picked together with its parts.json: the LCD box shows its two lines, the backlight lit', async () => {
  const { page } = view;
  await pick(page, 'lcd_counter.uf2', imageBytes('lcd_counter'), ['parts.json', wiringOf('lcd_counter')]);
  await page.waitForFunction(() => /^XIAO counter {4}\ncount: [1-9]\d* *$/.test(document.querySelector('#part-display .lcd')?.textContent ?? ''),
    null, { timeout: GUARD_MS });
  assert.equal(await page.getAttribute('#part-display .lcd', 'data-backlight'), 'true');
  await view.shot('lcd_counter');
});

test('interrupt_counter, its parts.json dropped after the image: the page\'s button, held and let go, counts a press in the sketch', async () => {
  const { page } = view;
  await drop(page, 'interrupt_counter.uf2', imageBytes('interrupt_counter'));
  await page.waitForFunction(() => /presses: 0\n/.test(document.getElementById('serial').textContent), null, { timeout: GUARD_MS });
  assert.equal(await page.$('#part-button button'), null, 'no parts before the wiring file');
  await drop(page, 'parts.json', wiringOf('interrupt_counter'));
  // The board starts again with the button wired.
  await page.waitForSelector('#part-button button.press', { timeout: GUARD_MS });
  await page.waitForFunction(() => /^presses: 0\n$/.test(document.getElementById('serial').textContent), null, { timeout: GUARD_MS });
  const button = await page.$('#part-button button.press');
  await button.scrollIntoViewIfNeeded();
  const box = await button.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.waitForFunction(() => document.querySelector('#part-button button.press').dataset.pressed === 'true', null, { timeout: GUARD_MS });
  assert.match(await page.textContent('#part-button .part-line'), /^pressed \(GPIO 27 to GND, reads 0\)$/);
  await page.mouse.up();
  await page.waitForFunction(() => document.querySelector('#part-button button.press').dataset.pressed === 'false', null, { timeout: GUARD_MS });
  await page.waitForFunction(() => /presses: 1\n$/.test(document.getElementById('serial').textContent), null, { timeout: GUARD_MS });
  assert.doesNotMatch(await page.textContent('#serial'), /presses: [2-9]/, 'one press, one count');
});

test('a wiring file with a mistake gets its line, the running board runs on, and the file is not kept', async () => {
  const { page } = view;
  const running = await page.textContent('#image');
  await drop(page, 'parts.json', Buffer.from('{ "parts": [ { "type": "button", "id": "go", "pin": "D99" } ] }'));
  await page.waitForSelector('#message:not([hidden])', { timeout: GUARD_MS });
  assert.match(await page.textContent('#message'), /^parts\.json: part 'go' \(number 1\): pin: "D99" is neither a GPIO number nor a label/);
  assert.equal(await page.textContent('#image'), running);
  assert.equal(await page.textContent('#parts-file'), 'no wiring file');
  assert.deepEqual(view.errors, []);
});
