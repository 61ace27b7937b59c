#!/usr/bin/env node
// make web: bundles the page and serves it on 127.0.0.1 (WEB_PORT, 8080 by default), with the
// built images (fw/NAME.uf2) and the examples' wiring files (examples/NAME/parts.json), so that
// PAGE?example=NAME runs an example with its parts.
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildPage } from './build.js';
import { serve } from './server.js';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..');
const port = Number(process.env.WEB_PORT ?? 8080);
const dir = await buildPage(join(ROOT, 'build', 'web'));
try {
  const { url } = await serve(dir, port, [
    { prefix: '/fw/', dir: join(ROOT, 'build', 'fw'), kinds: ['.uf2'] },
    { prefix: '/examples/', dir: join(ROOT, 'examples'), kinds: ['.json'] },
  ]);
  console.log(`the virtual board's page: ${url}  (Ctrl-C stops; images are in build/fw/; ${url}?example=oled_hello runs an example with its parts)`);
} catch (e) {
  console.error(`web: cannot listen on 127.0.0.1:${port} (${e.code ?? e.message}); try WEB_PORT=...`);
  process.exit(1);
}
