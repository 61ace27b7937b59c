// The live view's line for a board that is a USB keyboard and mouse: what its key presses type
// (on a US layout, the built-in host's), the sum of its mouse moves and the buttons held.
// Nothing shows until the host finds an HID interface.
const TYPED_SHOWN = 40;
const BUTTONS = ['left', 'right', 'middle'];

const signed = (v) => (v > 0 ? `+${v}` : v < 0 ? `\u2212${-v}` : '0');

export function hidLine(host) {
  if (!host.hid) return null;
  const typed = host.typed.length > TYPED_SHOWN ? `…${host.typed.slice(-TYPED_SHOWN)}` : host.typed;
  const m = host.mouse;
  const held = BUTTONS.filter((_, i) => m.buttons & (1 << i));
  const wheel = m.wheel ? ` wheel ${signed(m.wheel)}` : '';
  return `keyboard: ${JSON.stringify(typed)}  mouse: (${signed(m.x)}, ${signed(m.y)})${wheel}${held.length ? ` ${held.join('+')}` : ''}`;
}

export function usbHidProbe(host) {
  return { name: 'hid', line: () => hidLine(host) };
}
