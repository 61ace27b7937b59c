// Bundles the page for the browser into one folder: the worker (the virtual board from sim/, the
// same source the command line runs) and the page's script, beside its HTML and CSS.
import { build } from 'esbuild';
import { copyFileSync, mkdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const HERE = dirname(fileURLToPath(import.meta.url));
const STATIC = ['index.html', 'page.css'];

// The board's emitters are Node's; in the browser the same API comes from the events package.
const nodeEvents = {
  name: 'node-events',
  setup(b) {
    const path = createRequire(import.meta.url).resolve('events/');
    b.onResolve({ filter: /^node:events$/ }, () => ({ path }));
  },
};

// The board's facts file, which Node reads from disk (sim/parts/board-header.js), goes into the
// bundle as text: the wiring file's pins in the page are the firmware's.
const boardHeader = {
  name: 'board-header',
  setup(b) {
    b.onLoad({ filter: /[\\/]sim[\\/]parts[\\/]board-header\.js$/ }, () => ({
      contents: `export const BOARD_H = ${JSON.stringify(readFileSync(join(HERE, '..', 'core', 'board', 'board.h'), 'utf8'))};`,
      loader: 'js',
    }));
  },
};

export async function buildPage(outDir) {
  mkdirSync(outDir, { recursive: true });
  await build({
    entryPoints: { worker: join(HERE, 'worker.js'), page: join(HERE, 'page.js') },
    outdir: outDir,
    bundle: true,
    format: 'esm',
    platform: 'browser',
    target: 'es2022',
    plugins: [nodeEvents, boardHeader],
    logLevel: 'warning',
  });
  for (const f of STATIC) copyFileSync(join(HERE, f), join(outDir, f));
  return outDir;
}
