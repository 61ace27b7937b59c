// Every part a wiring file (parts.json) may name, by its type: the descriptors (`partTypes`)
// of each part file below, one file a line.
const FILES = [
  './button.js',
  './buzzer.js',
  './dht22.js',
  './ds18b20.js',
  './hc-sr04.js',
  './i2c-devices.js',
  './knob.js',
  './lcd1602.js',
  './led.js',
  './servo.js',
  './shift-registers.js',
  './ssd1306.js',
  './uart-terminal.js',
  './ws2812.js',
];

const ALL = (await Promise.all(FILES.map((f) => import(f)))).flatMap((m) => m.partTypes);

export const CATALOG = Object.fromEntries(
  [...ALL].sort((a, b) => a.type.localeCompare(b.type)).map((d) => [d.type, d]),
);
if (Object.keys(CATALOG).length !== ALL.length) throw new Error('two part files describe the same type');
