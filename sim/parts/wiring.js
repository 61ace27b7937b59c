// The wiring file (parts.json): which parts sit on which of the board's pins, checked before
// a run so that a mistake is one line naming the part and the field, not a run that shows
// nothing. Shape: { "parts": [ { "type": "button", "id": "go", "pin": "D1" }, ... ] }; each
// type's fields come from its descriptor (catalog.js). No hardware here: the board is met only
// in attachParts; the file itself is read in wiring-file.js, so that the browser page takes
// this one as it is.
import { boardPins, labelOf } from './board-pins.js';

export class WiringError extends Error {
  name = 'WiringError';
}

const BUS_PINS = { i2c: ['sda', 'scl'], spi: ['sck', 'mosi', 'miso'] };

// A number as JSON gives it, or as text: decimal, 0x hex or 0b binary. NaN for anything else.
export function numberOf(value) {
  if (typeof value === 'number') return value;
  if (typeof value !== 'string') return NaN;
  const t = value.trim();
  if (/^-?\d+(\.\d+)?$/.test(t)) return Number(t);
  if (/^0x[0-9a-f]+$/i.test(t)) return parseInt(t.slice(2), 16);
  if (/^0b[01]+$/i.test(t)) return parseInt(t.slice(2), 2);
  return NaN;
}

// The GPIO a board label ('D1', 'a3') or a number names; NaN for neither.
export function gpioNamed(value, pins) {
  const label = typeof value === 'string' ? value.trim().toUpperCase() : null;
  return label && label in pins.labels ? pins.labels[label] : numberOf(value);
}

// The GPIO a pin field names (a GPIO number or a board label such as 'D1' or 'A3'), or a
// message saying why it names none the board brings out.
function gpioOf(value, pins) {
  const gpio = gpioNamed(value, pins);
  if (!Number.isInteger(gpio)) return { error: `${JSON.stringify(value)} is neither a GPIO number nor a label (${Object.keys(pins.labels).join(', ')})` };
  if (!pins.pads.includes(gpio) && !pins.onBoard.includes(gpio)) {
    return { error: `GPIO ${gpio} is on no pad the board brings out (pads: GPIO ${[...pins.pads].sort((a, b) => a - b).join(', ')}; the board's own LED and pixel: ${pins.onBoard.join(', ')})` };
  }
  return { gpio };
}

// A setting's value after its check, or { error }.
function settingOf(spec, value) {
  if (spec.oneOf) {
    return spec.oneOf.includes(value) ? { value } : { error: `${JSON.stringify(value)} is not one of ${spec.oneOf.map((v) => JSON.stringify(v)).join(', ')}` };
  }
  if ('min' in spec || 'max' in spec || spec.integer) {
    const n = numberOf(value);
    if (Number.isNaN(n)) return { error: `${JSON.stringify(value)} is not a number` };
    if (spec.integer && !Number.isInteger(n)) return { error: `${n} is not a whole number` };
    if (n < (spec.min ?? -Infinity) || n > (spec.max ?? Infinity)) return { error: `${n} is out of range ${spec.min ?? '-inf'}..${spec.max ?? 'inf'}` };
    return { value: n };
  }
  if (typeof spec.default === 'string' && typeof value !== 'string') return { error: `${JSON.stringify(value)} is not text` };
  if (typeof spec.default === 'boolean' && typeof value !== 'boolean') return { error: `${JSON.stringify(value)} is not true or false` };
  const message = spec.check?.(value);
  return message ? { error: message } : { value };
}

// The fields an entry of this type takes, beside type and id: pin name -> default (undefined:
// required), and its settings.
export function pinFields(descriptor, pins) {
  const fields = {};
  const defaults = typeof descriptor.pinDefaults === 'function' ? descriptor.pinDefaults(pins) : descriptor.pinDefaults ?? {};
  for (const name of descriptor.pins ?? []) fields[name] = defaults[name];
  const bus = descriptor.bus === 'i2c' ? pins.wire : descriptor.bus === 'spi' ? pins.spi : {};
  for (const name of BUS_PINS[descriptor.bus] ?? []) fields[name] = bus[name];
  return fields;
}

// The checked entries: [{ index, id, type, descriptor, pins: { name: gpio }, settings }].
// Throws a WiringError naming the part and the field.
export function checkWiring(doc, { catalog, pins = boardPins() }) {
  if (!doc || typeof doc !== 'object' || Array.isArray(doc)) throw new WiringError('the file holds no object: it takes { "parts": [ ... ] }');
  for (const key of Object.keys(doc)) if (key !== 'parts') throw new WiringError(`unknown field '${key}' (the file takes "parts")`);
  if (!Array.isArray(doc.parts)) throw new WiringError('"parts" must be a list of parts');
  const entries = [];
  const ids = new Map();
  doc.parts.forEach((entry, index) => {
    const where = () => (typeof entry?.id === 'string' && entry.id ? `part '${entry.id}' (number ${index + 1})` : `part number ${index + 1}`);
    const fail = (field, text) => {
      throw new WiringError(`${where()}: ${field ? `${field}: ` : ''}${text}`);
    };
    if (!entry || typeof entry !== 'object' || Array.isArray(entry)) fail(null, 'not an object');
    if (entry.type === undefined) fail('type', `missing; the types: ${Object.keys(catalog).join(', ')}`);
    const descriptor = catalog[entry.type];
    if (!descriptor) fail('type', `unknown type ${JSON.stringify(entry.type)}; the types: ${Object.keys(catalog).join(', ')}`);
    if (entry.id === undefined) fail('id', 'missing: every part needs an id (scenarios and the live view name it)');
    if (typeof entry.id !== 'string' || !/^[A-Za-z0-9_.-]+$/.test(entry.id)) fail('id', `${JSON.stringify(entry.id)}: an id takes letters, digits, '_', '-' and '.'`);
    if (ids.has(entry.id)) fail('id', `the same id as part number ${ids.get(entry.id) + 1}`);
    ids.set(entry.id, index);
    const fields = pinFields(descriptor, pins);
    const settingsSpec = descriptor.settings ?? {};
    for (const key of Object.keys(entry)) {
      if (key !== 'type' && key !== 'id' && !(key in fields) && !(key in settingsSpec)) {
        const known = [...Object.keys(fields), ...Object.keys(settingsSpec)];
        fail(key, `unknown field for a ${entry.type} (it takes ${known.length ? known.join(', ') : 'no field beside type and id'})`);
      }
    }
    const gpios = {};
    for (const [name, fallback] of Object.entries(fields)) {
      const given = entry[name] ?? fallback;
      if (given === undefined) fail(name, `missing: a ${entry.type} needs ${Object.keys(fields).filter((f) => fields[f] === undefined).join(', ')}`);
      const { gpio, error } = gpioOf(given, pins);
      if (error) fail(name, error);
      const wrong = descriptor.pinCheck?.(name, gpio, pins);
      if (wrong) fail(name, wrong);
      gpios[name] = gpio;
    }
    const settings = {};
    for (const [name, spec] of Object.entries(settingsSpec)) {
      if (!(name in entry)) {
        if (spec.required) fail(name, 'missing');
        settings[name] = spec.default;
        continue;
      }
      const { value, error } = settingOf(spec, entry[name]);
      if (error) fail(name, error);
      settings[name] = value;
    }
    entries.push({ index, id: entry.id, type: entry.type, descriptor, pins: gpios, settings, where: where() });
  });
  checkSharing(entries, pins);
  return entries;
}

// A pin serves one part, except where parts share a line by design: the I2C parts of one bus
// its SDA and SCL, the SPI parts their SCK, MOSI and MISO, parts of a type whose descriptor
// says sharedPin (1-Wire) their pin, and inputs the board drives (a descriptor's readsOnly
// pins: two shift registers on one clock, an LED beside a buzzer). Two I2C parts on one bus
// need two addresses.
function checkSharing(entries, pins) {
  const users = new Map(); // gpio -> [{ entry, name }]
  for (const entry of entries) {
    for (const [name, gpio] of Object.entries(entry.pins)) {
      const shares = (other) => {
        const bus = entry.descriptor.bus;
        if (bus && bus === other.entry.descriptor.bus && BUS_PINS[bus].includes(name) && name === other.name) return true;
        if (entry.descriptor.readsOnly?.includes(name) && other.entry.descriptor.readsOnly?.includes(other.name)) return true;
        return entry.descriptor.sharedPin && entry.type === other.entry.type;
      };
      for (const other of users.get(gpio) ?? []) {
        if (other.entry === entry || !shares(other)) {
          const where = labelOf(pins, gpio);
          throw new WiringError(`${entry.where}: ${name}: GPIO ${gpio}${where ? ` (${where})` : ''} is already ${other.entry === entry ? `its ${other.name}` : `${other.entry.where}'s ${other.name}`}`);
        }
      }
      if (!users.has(gpio)) users.set(gpio, []);
      users.get(gpio).push({ entry, name });
    }
  }
  const addresses = new Map();
  for (const entry of entries.filter((e) => e.descriptor.bus === 'i2c')) {
    const key = `${entry.pins.sda}/${entry.pins.scl}/${entry.settings.address}`;
    const other = addresses.get(key);
    if (other) throw new WiringError(`${entry.where}: address: 0x${entry.settings.address.toString(16)} is ${other.where}'s on the same bus (SDA GPIO ${entry.pins.sda}, SCL GPIO ${entry.pins.scl})`);
    addresses.set(key, entry);
  }
}

// A wiring file's text (its `name` for the messages) parsed and checked; a mistake is a
// WiringError whose message starts with the name.
export function checkWiringText(name, text, options) {
  let doc;
  try {
    doc = JSON.parse(text);
  } catch (e) {
    throw new WiringError(`${name}: not JSON (${e.message})`);
  }
  try {
    return checkWiring(doc, options);
  } catch (e) {
    if (e instanceof WiringError) e.message = `${name}: ${e.message}`;
    throw e;
  }
}

// Each checked entry made into its part and wired to the board: [{ id, type, descriptor, pins, part }].
export function attachParts(board, entries) {
  return entries.map((e) => {
    const part = e.descriptor.create({ id: e.id, pins: e.pins, settings: e.settings });
    board.attach(part);
    return { id: e.id, type: e.type, descriptor: e.descriptor, pins: e.pins, part };
  });
}
