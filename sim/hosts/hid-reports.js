// What a PC's HID driver makes of a device's reports: the report descriptor parsed into fields
// (HID 1.11 6.2.2: main, global and local items), and input reports decoded by them into key
// presses (Keyboard/Keypad page usages, with the modifiers held), mouse moves and buttons, and
// media keys (Consumer page usages).
const PAGE_DESKTOP = 0x01, PAGE_KEYBOARD = 0x07, PAGE_BUTTON = 0x09, PAGE_CONSUMER = 0x0c;
const USAGE_X = 0x30, USAGE_Y = 0x31, USAGE_WHEEL = 0x38;

// { fields: { input: Map(id -> [field]), output: Map(id -> [field]) }, usesIds }. A field:
// { page, usages (variable) or usageMin/usageMax (array), bitOffset, size, count, array, relative,
//   logicalMin }.
export function parseReportDescriptor(bytes) {
  const global = { page: 0, logicalMin: 0, logicalMax: 0, size: 0, count: 0, id: 0 };
  const stack = [];
  let local = { usages: [], min: null, max: null };
  const fields = { input: new Map(), output: new Map(), feature: new Map() };
  const offsets = { input: new Map(), output: new Map(), feature: new Map() };
  let usesIds = false;
  for (let at = 0; at < bytes.length;) {
    const prefix = bytes[at];
    if (prefix === 0xfe) { at += 3 + (bytes[at + 1] ?? 0); continue; }
    const size = [0, 1, 2, 4][prefix & 3];
    let value = 0;
    for (let i = 0; i < size; i++) value |= bytes[at + 1 + i] << (8 * i);
    const signed = size && value & (1 << (8 * size - 1)) ? value - 2 ** (8 * size) : value;
    const type = (prefix >> 2) & 3, tag = prefix >> 4;
    at += 1 + size;
    if (type === 1) { // global
      if (tag === 0) global.page = value;
      else if (tag === 1) global.logicalMin = signed;
      else if (tag === 2) global.logicalMax = signed;
      else if (tag === 7) global.size = value;
      else if (tag === 8) { global.id = value; usesIds = true; }
      else if (tag === 9) global.count = value;
      else if (tag === 10) stack.push({ ...global });
      else if (tag === 11) Object.assign(global, stack.pop());
    } else if (type === 2) { // local
      const usage = size === 4 ? { page: value >>> 16, id: value & 0xffff } : { page: null, id: value };
      if (tag === 0) local.usages.push(usage);
      else if (tag === 1) local.min = usage;
      else if (tag === 2) local.max = usage;
    } else if (type === 0) { // main
      const kind = { 8: 'input', 9: 'output', 11: 'feature' }[tag];
      if (kind) {
        const bitOffset = offsets[kind].get(global.id) ?? 0;
        offsets[kind].set(global.id, bitOffset + global.size * global.count);
        if (!(value & 1)) { // not constant
          const field = { page: global.page, bitOffset, size: global.size, count: global.count,
            array: !(value & 2), relative: !!(value & 4), logicalMin: global.logicalMin,
            usages: local.usages.map((u) => u.id), usageMin: local.min?.id ?? 0, usageMax: local.max?.id ?? 0 };
          if (!field.usages.length && local.min) {
            for (let u = field.usageMin; u <= field.usageMax && !field.array; u++) field.usages.push(u);
          }
          if (!fields[kind].has(global.id)) fields[kind].set(global.id, []);
          fields[kind].get(global.id).push(field);
        }
      }
      local = { usages: [], min: null, max: null };
    }
  }
  return { fields, usesIds };
}

function bitsAt(data, offset, size, signed) {
  let v = 0;
  for (let i = 0; i < size; i++) {
    const bit = offset + i;
    if (data[bit >> 3] & (1 << (bit & 7))) v |= 1 << i;
  }
  return signed && size < 32 && v & (1 << (size - 1)) ? v - (1 << size) : v;
}

// One input report (its ID first when the descriptor uses IDs) as what it says:
// { id, keys: Set of usages held, modifiers: bits } for a keyboard, { id, buttons, x, y, wheel }
// for a mouse, { id, consumer: [usages held] } for media keys, { id, unknown: true } otherwise.
export function decodeInputReport(parsed, report) {
  const id = parsed.usesIds ? report[0] : 0;
  const data = parsed.usesIds ? report.subarray(1) : report;
  const fields = parsed.fields.input.get(id);
  if (!fields) return { id, unknown: true };
  const out = { id };
  for (const f of fields) {
    for (let i = 0; i < f.count; i++) {
      const v = bitsAt(data, f.bitOffset + i * f.size, f.size, f.logicalMin < 0);
      if (f.page === PAGE_KEYBOARD) {
        out.keys ??= new Set();
        out.modifiers ??= 0;
        if (f.array) {
          if (v >= 0xe0 && v <= 0xe7) out.modifiers |= 1 << (v - 0xe0);
          else if (v > 3) out.keys.add(v); // 0 none, 1..3 errors (rollover)
        } else if (v) {
          const usage = f.usages[i];
          if (usage >= 0xe0 && usage <= 0xe7) out.modifiers |= 1 << (usage - 0xe0);
          else out.keys.add(usage);
        }
      } else if (f.page === PAGE_CONSUMER) {
        out.consumer ??= [];
        const usage = f.array ? v : v ? f.usages[i] : 0;
        if (usage) out.consumer.push(usage);
      } else if (f.page === PAGE_BUTTON && !f.array) {
        out.buttons = (out.buttons ?? 0) | (v ? 1 << (f.usages[i] - 1) : 0);
      } else if (f.page === PAGE_DESKTOP && !f.array) {
        const name = { [USAGE_X]: 'x', [USAGE_Y]: 'y', [USAGE_WHEEL]: 'wheel' }[f.usages[i]];
        if (name) out[name] = v;
      }
    }
  }
  if (!out.keys && out.buttons === undefined && out.x === undefined && !out.consumer) out.unknown = true;
  return out;
}

// Key names (HID Usage Tables, Keyboard/Keypad page) and what they type on a US layout.
const NAMED = {
  0x28: 'Enter', 0x29: 'Escape', 0x2a: 'Backspace', 0x2b: 'Tab', 0x2c: 'Space', 0x39: 'CapsLock',
  0x46: 'PrintScreen', 0x47: 'ScrollLock', 0x48: 'Pause', 0x49: 'Insert', 0x4a: 'Home', 0x4b: 'PageUp',
  0x4c: 'Delete', 0x4d: 'End', 0x4e: 'PageDown', 0x4f: 'Right', 0x50: 'Left', 0x51: 'Down', 0x52: 'Up',
  0x53: 'NumLock', 0x64: 'NonUSBackslash', 0x65: 'Menu',
};
const US_PLAIN = "-=[]\\#;'`,./", US_SHIFTED = '_+{}|~:"~<>?';
const US_DIGITS_SHIFTED = '!@#$%^&*()';
export const MODIFIER_NAMES = ['LeftCtrl', 'LeftShift', 'LeftAlt', 'LeftGUI', 'RightCtrl', 'RightShift', 'RightAlt', 'RightGUI'];

export function keyName(usage) {
  if (usage >= 0x04 && usage <= 0x1d) return String.fromCharCode(0x61 + usage - 0x04);
  if (usage >= 0x1e && usage <= 0x27) return '1234567890'[usage - 0x1e];
  if (usage >= 0x2d && usage <= 0x38) return US_PLAIN[usage - 0x2d];
  if (usage >= 0x3a && usage <= 0x45) return `F${usage - 0x39}`;
  if (usage >= 0x68 && usage <= 0x73) return `F${usage - 0x68 + 13}`;
  return NAMED[usage] ?? `0x${usage.toString(16).padStart(2, '0')}`;
}

export function modifierNames(bits) {
  return MODIFIER_NAMES.filter((_, i) => bits & (1 << i));
}

// The character a key types on a US layout with these modifiers ('⏎' for Enter), or null.
export function typedChar(usage, modifiers) {
  if (modifiers & 0xdd) return null; // Ctrl, Alt, GUI: a shortcut, not text
  const shift = !!(modifiers & 0x22);
  if (usage >= 0x04 && usage <= 0x1d) {
    const c = String.fromCharCode(0x61 + usage - 0x04);
    return shift ? c.toUpperCase() : c;
  }
  if (usage >= 0x1e && usage <= 0x27) return shift ? US_DIGITS_SHIFTED[usage - 0x1e] : '1234567890'[usage - 0x1e];
  if (usage >= 0x2d && usage <= 0x38) return (shift ? US_SHIFTED : US_PLAIN)[usage - 0x2d];
  return { 0x28: '⏎', 0x2b: '⇥', 0x2c: ' ', 0x2a: '⌫' }[usage] ?? null;
}

// Consumer page usages (HID Usage Tables, chapter 15) a media-key report sends most.
const CONSUMER_NAMES = {
  0xb0: 'Play', 0xb1: 'Pause', 0xb3: 'FastForward', 0xb4: 'Rewind', 0xb5: 'ScanNextTrack',
  0xb6: 'ScanPreviousTrack', 0xb7: 'Stop', 0xb8: 'Eject', 0xcd: 'PlayPause', 0xe2: 'Mute',
  0xe9: 'VolumeIncrement', 0xea: 'VolumeDecrement', 0x183: 'ALConsumerControlConfiguration',
  0x18a: 'ALEmailReader', 0x192: 'ALCalculator', 0x221: 'ACSearch', 0x223: 'ACHome',
};

export function consumerName(usage) {
  return CONSUMER_NAMES[usage] ?? `0x${usage.toString(16).padStart(3, '0')}`;
}
