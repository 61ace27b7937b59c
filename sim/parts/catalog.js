// Every part a wiring file (parts.json) may name, by its type: the descriptors of each part
// file that part-files.js lists.
import * as FILES from './part-files.js';

const ALL = Object.values(FILES).flat();

export const CATALOG = Object.fromEntries(
  [...ALL].sort((a, b) => a.type.localeCompare(b.type)).map((d) => [d.type, d]),
);
if (Object.keys(CATALOG).length !== ALL.length) throw new Error('two part files describe the same type');
