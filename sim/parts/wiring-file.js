// A wiring file (parts.json) read from disk and checked: Node's side of wiring.js, which the
// browser page's worker takes without it.
import { readFileSync } from 'node:fs';
import { checkWiring, WiringError } from './wiring.js';

// A wiring file read and checked; its messages start with the file's name.
export function readWiring(file, options) {
  let text;
  try {
    text = readFileSync(file, 'utf8');
  } catch (e) {
    throw new WiringError(`${file}: cannot read it (${e.code ?? e.message})`);
  }
  let doc;
  try {
    doc = JSON.parse(text);
  } catch (e) {
    throw new WiringError(`${file}: not JSON (${e.message})`);
  }
  try {
    return checkWiring(doc, options);
  } catch (e) {
    if (e instanceof WiringError) e.message = `${file}: ${e.message}`;
    throw e;
  }
}
