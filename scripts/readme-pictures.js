#!/usr/bin/env node
// The README's two pictures, made again from the images in build/fw: docs/live-view.png (the
// command line's live view of knob_monitor, its last frame drawn as the terminal shows it) and
// docs/page.png (the browser page running oled_hello with its parts file: the OLED on the page). Needs script(1) and Debian's chromium.
//   node scripts/readme-pictures.js
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { chromiumPath, openPage, pick, imageBytes, ROOT } from '../tests/web/browser.js';

const DOCS = join(ROOT, 'docs');
const FLAGS = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// The live view's output in a pseudo-terminal, for `seconds` of simulated time.
function liveViewOutput(program, seconds) {
  const cli = join(ROOT, 'sim', 'cli.js');
  const r = spawnSync('script', ['-qfec', `node ${cli} ${program} --seconds ${seconds}`, '/dev/null'], { encoding: 'utf8', cwd: ROOT });
  if (r.status !== 0) throw new Error(`the live view did not run: ${r.stdout}${r.stderr}`);
  return r.stdout;
}

const escapeHtml = (t) => t.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

// The last frame (each starts with cursor home and clear), its colours (SGR 0, 38;2 and 48;2) as
// spans.
function frameHtml(output) {
  const frame = output.split('\x1b[H\x1b[J').at(-1).replace(/\r/g, '');
  let html = '';
  let open = false;
  for (const part of frame.split(/(\x1b\[[0-9;]*m)/)) {
    const sgr = /^\x1b\[([0-9;]*)m$/.exec(part);
    if (!sgr) {
      html += escapeHtml(part.replace(/\x1b\[[0-9;?]*[A-Za-z]/g, ''));
      continue;
    }
    if (open) html += '</span>';
    open = false;
    const p = sgr[1].split(';').map(Number);
    const style = [];
    for (let i = 0; i < p.length; i++) {
      if ((p[i] === 38 || p[i] === 48) && p[i + 1] === 2) {
        style.push(`${p[i] === 38 ? 'color' : 'background'}: rgb(${p[i + 2]}, ${p[i + 3]}, ${p[i + 4]})`);
        i += 4;
      } else if (p[i] === 1) style.push('font-weight: bold');
    }
    if (style.length) {
      html += `<span style="${style.join('; ')}">`;
      open = true;
    }
  }
  return html + (open ? '</span>' : '');
}

async function liveViewPicture() {
  const html = `<!doctype html><meta charset="utf-8"><body style="margin:0;background:#1e1e1e">` +
    `<pre id="t" style="display:inline-block;margin:0;padding:14px 18px;color:#ddd;background:#1e1e1e;` +
    `font:15px/1.35 'DejaVu Sans Mono',monospace">${frameHtml(liveViewOutput('knob_monitor', 2.5))}</pre>`;
  const browser = await chromium.launch({ executablePath: chromiumPath(), args: FLAGS, headless: true });
  const page = await browser.newPage({ viewport: { width: 1100, height: 400 } });
  await page.setContent(html);
  await page.locator('#t').screenshot({ path: join(DOCS, 'live-view.png') });
  await browser.close();
}

async function pagePicture() {
  const { page, close } = await openPage({ viewport: { width: 1280, height: 800 } });
  const wiring = readFileSync(join(ROOT, 'examples', 'oled_hello', 'parts.json'));
  await pick(page, 'oled_hello.uf2', imageBytes('oled_hello'), ['parts.json', wiring]);
  await page.waitForTimeout(2500);
  await page.screenshot({ path: join(DOCS, 'page.png') });
  await close();
}

mkdirSync(DOCS, { recursive: true });
await liveViewPicture();
await pagePicture();
console.log(`wrote ${join('docs', 'live-view.png')} and ${join('docs', 'page.png')}`);
