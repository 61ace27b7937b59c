// A wiring file (parts.json) read from disk and checked: Node's side of wiring.js, which the
// browser page's worker takes without it.
import { readFileSync } from 'node:fs';
import { checkWiringText, WiringError } from './wiring.js';

// A wiring file read and checked; its messages start with the file's name.
export function readWiring(file, options) {
  let text;
  try {
    text = readFileSync(file, 'utf8');
  } catch (e) {
    throw new WiringError(`${file}: cannot read it (${e.code ?? e.message})`);
  }
  return checkWiringText(file, text, options);
}
