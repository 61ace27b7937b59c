// The README's table of part types, made from the catalog's descriptors, so the two cannot
// disagree (a board test compares them).
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { boardPins, labelOf } from './board-pins.js';
import { pinFields } from './wiring.js';

const code = (text) => `\`${text}\``;

function pinsText(d, pins) {
  return Object.entries(pinFields(d, pins)).map(([name, fallback]) => {
    if (fallback === undefined) return code(name);
    const gpio = typeof fallback === 'number' ? fallback : pins.labels[fallback];
    return `${code(name)} (${labelOf(pins, gpio) ?? `GPIO ${gpio}`})`;
  }).join(', ') || '—';
}

function settingText(name, spec) {
  // An address reads as the datasheets write it, in hex.
  const shown = (v) => (name === 'address' && typeof v === 'number' ? `0x${v.toString(16)}` : v);
  const range = spec.oneOf ? spec.oneOf.join(' or ') : 'min' in spec ? `${shown(spec.min)}..${shown(spec.max)}` : '';
  const fallback = shown(spec.default);
  return `${code(name)} ${range}${fallback === undefined || fallback === null ? '' : ` (${fallback})`}`.replace(/ +/g, ' ');
}

export function partsTable(catalog, pins = boardPins()) {
  const rows = ['| type | pins | settings (default) | what it shows | how to work it |', '|---|---|---|---|---|'];
  for (const d of Object.values(catalog)) {
    const settings = Object.entries(d.settings ?? {}).map(([n, s]) => settingText(n, s)).join(', ') || '—';
    const works = d.works ?? (d.inputs?.length ? d.inputs.map(code).join(', ') : '—');
    rows.push(`| ${code(d.type)}: ${d.summary} | ${pinsText(d, pins)} | ${settings} | ${d.shows ?? '`state()`'} | ${works} |`);
  }
  return rows.join('\n');
}

// Run as a program, it prints the table for the README.
if (process.argv[1] && fileURLToPath(import.meta.url) === resolve(process.argv[1])) {
  const { CATALOG } = await import('./catalog.js');
  console.log(partsTable(CATALOG));
}
