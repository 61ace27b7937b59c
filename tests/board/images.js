// The images every board-level USB test covers: each enumerates as the board's serial port.
// Add an image here once the build makes it.
export const USB_IMAGES = ['lamp_blink', 'knob_monitor', 'knob_tone', 'rgb_cycle', 'rgb_cycle_alt', 'pin_sweep'];
