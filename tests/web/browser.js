// Shared by the page's tests: the page bundled and served on 127.0.0.1, and Debian's chromium
// (found on PATH, never downloaded) driven by playwright-core.
import { existsSync, mkdirSync, readFileSync, statSync } from 'node:fs';
import { delimiter, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { buildPage } from '../../web/build.js';
import { serve } from '../../web/server.js';

export const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const BUILD = process.env.XIAO_BUILD_DIR ?? join(ROOT, 'build', 'fw');
export const SHOTS = join(ROOT, 'build', 'test-artefacts', 'web');
const FLAGS = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];

export function chromiumPath() {
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    const path = join(dir, 'chromium');
    if (dir && existsSync(path) && statSync(path).isFile()) return path;
  }
  throw new Error('chromium is not on PATH: install it (scripts/setup.sh --test does, or apt-get install chromium)');
}

export function imageBytes(name) {
  const path = join(BUILD, `${name}.uf2`);
  if (!existsSync(path)) throw new Error(`${path} is missing: build the images first (make firmware)`);
  return readFileSync(path);
}

// The page served from a folder of its own, and a browser on it. Every request the page makes is
// kept in `requests`, to show it asks nothing of anyone but its own server.
// mounts: more folders served under a prefix, as make web serves the images and examples.
export async function openPage({ viewport = { width: 1280, height: 800 }, mounts = [] } = {}) {
  const dir = await buildPage(join(ROOT, 'build', 'web-test'));
  const { server, url } = await serve(dir, 0, mounts);
  const browser = await chromium.launch({ executablePath: chromiumPath(), args: FLAGS, headless: true });
  const page = await browser.newPage({ viewport });
  const requests = [];
  page.on('request', (r) => requests.push(r.url()));
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(url);
  mkdirSync(SHOTS, { recursive: true });
  return {
    page, url, requests, errors,
    shot: (name) => page.screenshot({ path: join(SHOTS, `${name}.png`) }),
    async close() {
      await browser.close();
      await new Promise((ok) => server.close(ok));
    },
  };
}

// Picks an image with the page's file input, as a person would; more files ([name, bytes]) with it.
export async function pick(page, name, bytes, ...more) {
  const files = [[name, bytes], ...more].map(([n, b]) => ({ name: n, mimeType: 'application/octet-stream', buffer: Buffer.from(b) }));
  await page.setInputFiles('#file', files);
}

// Drops a file onto the page; more files ([name, bytes]) with it.
export async function drop(page, name, bytes, ...more) {
  const dataTransfer = await page.evaluateHandle((files) => {
    const dt = new DataTransfer();
    for (const [n, b] of files) dt.items.add(new File([new Uint8Array(b)], n));
    return dt;
  }, [[name, bytes], ...more].map(([n, b]) => [n, [...b]]));
  await page.dispatchEvent('body', 'drop', { dataTransfer });
}

// The simulated time the page shows, in ns.
export async function pageNs(page) {
  return Number((await page.textContent('#time')).replace(' s', '')) * 1e9;
}
