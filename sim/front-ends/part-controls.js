// What a person can work on each wired part, for the live view's keys and the browser page's
// inputs: a button's press and release, a pot's position, a sensor's reading. Taken from the
// part's descriptor (its numeric settings) and from what the part offers (press, set): a part
// whose set() takes a field and a value gets one control for each numeric setting its state()
// shows (a DHT22's temperature and humidity); one whose set() takes a value alone gets one for
// its first numeric setting (a ranger's distance, a '165's switches).

// [{ kind: 'press' } | { kind: 'value', field, min, max, integer, slider }] for one wired part
// ({ type, descriptor, part } as attachParts gives it).
export function controlsOf({ type, descriptor, part }) {
  if (typeof part.press === 'function' && typeof part.release === 'function') return [{ kind: 'press' }];
  if (typeof part.set !== 'function') return [];
  const numeric = Object.entries(descriptor.settings ?? {}).filter(([, s]) => 'min' in s && 'max' in s);
  const shown = part.set.length >= 2 ? Object.keys(part.state()) : null;
  const fields = shown ? numeric.filter(([name]) => shown.includes(name)) : numeric.slice(0, 1);
  return fields.map(([name, s]) => ({
    kind: 'value', field: shown ? name : null, name, min: s.min, max: s.max, integer: !!s.integer,
    slider: type === 'pot', // a knob turns; a reading is typed
  }));
}

// The control's value now, from the part's state.
export function valueOf(part, control) {
  const s = part.state();
  return control.name in s ? s[control.name] : s.value;
}

// Sets a value control to `value` (kept inside its range) at simulated time ns.
export function setValue(part, control, value, ns) {
  let v = Math.min(control.max, Math.max(control.min, Number(value)));
  if (control.integer) v = Math.round(v);
  if (control.field) part.set(control.field, v, ns);
  else part.set(v, ns);
  return v;
}

// The sensors' readings the live view's [ and ] keys step: every value control but a pot's.
export function valueKeys(parts) {
  return parts.flatMap((wired) => controlsOf(wired).filter((c) => c.kind === 'value' && !c.slider).map((c) => ({
    name: `${wired.id} ${c.name}`,
    get: () => valueOf(wired.part, c),
    set: (v, ns) => setValue(wired.part, c, v, ns),
  })));
}
