// The part files, one a line, each file's descriptors (`partTypes`) under its own name: static
// re-exports, so that the browser page's bundler takes the same list as Node does. A part file
// added here must not need Node's own modules (fs, child_process): the page's worker runs it.
export { partTypes as button } from './button.js';
export { partTypes as buzzer } from './buzzer.js';
export { partTypes as dht22 } from './dht22.js';
export { partTypes as ds18b20 } from './ds18b20.js';
export { partTypes as hcSr04 } from './hc-sr04.js';
export { partTypes as i2cDevices } from './i2c-devices.js';
export { partTypes as knob } from './knob.js';
export { partTypes as lcd1602 } from './lcd1602.js';
export { partTypes as led } from './led.js';
export { partTypes as servo } from './servo.js';
export { partTypes as shiftRegisters } from './shift-registers.js';
export { partTypes as ssd1306 } from './ssd1306.js';
export { partTypes as uartTerminal } from './uart-terminal.js';
export { partTypes as ws2812 } from './ws2812.js';
