// Code written for the chip API (pico/stdlib.h, hardware/*.h) at the pins of the virtual board:
// the chip_api_probe image's pin interrupts through one callback, PWM, SPI frames, repeating
// timers under both of the delay's sign rules, and a mutex given back from an interrupt.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { MS, boot, imagePath } from './helpers.js';
import { readSymbols } from '../../sim/symbols.js';
import { SignalSource } from '../../sim/parts/signal-source.js';
import { SpiDevice } from '../../sim/parts/spi-device.js';
import { Knob } from '../../sim/parts/knob.js';
import { TEMPERATURE_SENSOR_OFF } from '../../sim/chip/temperature-sensor.js';

const US = 1e3;
const GPIO_IRQ_EDGE_FALL = 0x4;
const GPIO_IRQ_EDGE_RISE = 0x8;
const KNOB = 1234;

// The probe run to its end, with edges on GPIO 6 and 7 and an SPI part on each chip select.
function runProbe() {
  const board = boot('chip_api_probe');
  const symbols = readSymbols(imagePath('chip_api_probe', 'elf'));
  const word = (name, i = 0) => board.mcu.readUint32(symbols.get(name).value + 4 * i) >>> 0;
  const rise = board.attach(new SignalSource(6, 0));
  const fall = board.attach(new SignalSource(7, 1));
  const spi8 = board.attach(new SpiDevice({ sck: 2, mosi: 3, cs: 26, mode: 0 }));
  const spi16 = board.attach(new SpiDevice({ sck: 2, mosi: 3, cs: 27, mode: 3 }));
  board.attach(new Knob(KNOB));
  // GPIO 6 rises twice (and falls once between, which it did not ask for); GPIO 7 falls once
  // (and rises after, which it did not ask for either).
  rise.at(5 * MS, 1).at(5.5 * MS, 0).at(6 * MS, 1);
  fall.at(7 * MS, 0).at(7.5 * MS, 1);
  // The core's time awake while the sketch waits for the mutex.
  let awakeAtWait = null;
  let awakeAtRelease = null;
  board.runUntil(200 * MS, () => {
    const from = word('mutex_wait_from_us');
    if (from && awakeAtWait === null && board.clock.nanos > (from + 10) * US) awakeAtWait = board.awakeNs;
    if (word('mutex_released_us') && awakeAtRelease === null) awakeAtRelease = board.awakeNs;
    return word('done') === 1;
  });
  assert.equal(board.halted, null);
  assert.equal(word('done'), 1, 'the probe ran to its end');
  assert.deepEqual(board.pads.conflicts, []);
  return { board, word, spi8, spi16, awakeWaiting: awakeAtRelease - awakeAtWait };
}

const probe = (() => {
  let run;
  return () => (run ??= runProbe());
})();

// Intervals between a pin's driven edges after its first (gpio_init's), in us.
function intervalsUs(board, pin) {
  const edges = board.trace.drivenEdges(pin).slice(1);
  return edges.slice(1).map((e, i) => Math.round((e.ns - edges[i].ns) / US * 1000) / 1000);
}

test('chip API gpio: one callback for every pin, told the pin and the edge it asked for, within 2 us', () => {
  const { word } = probe();
  const log = Array.from({ length: word('irq_count') }, (_, i) => [word('irq_log', 3 * i), word('irq_log', 3 * i + 1), word('irq_log', 3 * i + 2)]);
  assert.equal(log.length, 3, 'no callback for the edges not asked for');
  const expected = [[6, GPIO_IRQ_EDGE_RISE, 5000], [6, GPIO_IRQ_EDGE_RISE, 6000], [7, GPIO_IRQ_EDGE_FALL, 7000]];
  expected.forEach(([pin, events, atUs], i) => {
    assert.deepEqual(log[i].slice(0, 2), [pin, events], `callback ${i}: pin and events`);
    assert.ok(log[i][2] >= atUs && log[i][2] <= atUs + 2, `callback ${i} at ${log[i][2]} us, the edge at ${atUs}`);
  });
});

test('chip API adc: input 3 selected reads the knob on GPIO 29', () => {
  const { word } = probe();
  assert.equal(word('knob_reading'), KNOB);
  assert.equal(word('knob_input'), 3);
  // PADS_BANK0 GPIO29 IE [6], PUE [3], PDE [2] as adc_gpio_init left them, before the read.
  assert.equal(word('knob_pad') & 0x4c, 0, 'adc_gpio_init: input buffer off, no pulls');
});

// What input 4 reads with the sensor off is open (temperature-sensor.js): the probe must never
// read it so, under either reading.
for (const tempSensorOff of TEMPERATURE_SENSOR_OFF) {
  test(`chip API adc (sensor off reads '${tempSensorOff}'): the temperature sensor stays powered through a read of another input, and input 4 reads it`, () => {
    const board = boot('chip_api_probe', { tempSensorOff });
    board.attach(new Knob(KNOB));
    const symbols = readSymbols(imagePath('chip_api_probe', 'elf'));
    const word = (name) => board.mcu.readUint32(symbols.get(name).value) >>> 0;
    board.runUntil(5 * MS); // past setup's first lines
    assert.equal(word('temp_sensor_on'), 1, 'CS.TS_EN after adc_read of input 3');
    assert.equal(word('temp_reading'), 876, 'input 4: 0.706 V at 27 °C of 3.3 V');
    assert.equal(board.temperatureSensor.reading(), 876);
  });
}

test('chip API gpio: gpio_set_function leaves the pad\'s pulls as they were', () => {
  const { board } = probe();
  const pad12 = board.mcu.readUint32(0x4001c000 + 4 + 4 * 12);
  assert.equal((pad12 >> 3) & 1, 1, 'PADS_BANK0 GPIO12 PUE');
  assert.equal(board.pads.levels[12], 1, 'undriven, the pull-up holds it high');
});

test('chip API repeating timers: a negative delay is a fixed rate, a positive one a fixed gap after the callback', () => {
  const { board, word } = probe();
  // Each callback toggles its pin first, then takes 300 us; six runs each.
  assert.deepEqual(intervalsUs(board, 8), [1000, 1000, 1000, 1000, 1000], 'delay -1000: start to start');
  assert.deepEqual(intervalsUs(board, 9), [1300, 1300, 1300, 1300, 1300], 'delay +1000: end to start');
  assert.equal(word('timer_runs'), 6, 'the callback that returned false was the last');
});

test('chip API alarms: the callback\'s return sets it again by the same sign rule; a cancelled one never fires', () => {
  const { board, word } = probe();
  // Each call toggles GPIO 13 first, then takes 100 us: -700 counts from when it was due,
  // +400 from its return.
  assert.deepEqual(intervalsUs(board, 13), [700, 500]);
  assert.equal(word('alarm_calls'), 3);
  assert.equal(word('cancelled_result'), 1, 'cancel_alarm found it set');
  assert.equal(board.trace.drivenEdges(15).length, 1, 'GPIO 15 only driven low by gpio_init');
});

test('chip API pwm: wrap 999 and divider 2.5 give a 12.5 us period, levels 250 and 600 the high times; a slice set up without pwm_init runs too', () => {
  const { board } = probe();
  // At 200 MHz: (wrap + 1) x divider cycles a period, level x divider high.
  for (const [pin, periodNs, highNs] of [[10, 12500, 3125], [11, 12500, 7500], [14, 500, 125]]) {
    const edges = board.trace.drivenEdges(pin).slice(-9);
    const rising = edges.filter((e) => e.level === '1');
    assert.ok(rising.length >= 4, `GPIO ${pin}: ${rising.length} rising edges`);
    for (let i = 1; i < rising.length; i++) assert.equal(rising[i].ns - rising[i - 1].ns, periodNs, `GPIO ${pin} period`);
    for (const r of rising.slice(0, -1)) {
      const f = edges.find((e) => e.level === '0' && e.ns > r.ns);
      assert.equal(f.ns - r.ns, highNs, `GPIO ${pin} high time`);
    }
  }
});

test('chip API spi: spi_init returns the rate set; 8-bit mode 0 and 16-bit mode 3 frames reach their parts', () => {
  const { word, spi8, spi16 } = probe();
  assert.equal(word('spi_baud'), 1000000);
  assert.deepEqual(spi8.transactions.map((t) => t.bytes), [[0xa5, 0x3c, 0x81]]);
  assert.deepEqual(spi16.transactions.map((t) => t.bytes), [[0xbe, 0xef, 0x12, 0x34]], 'each word most significant byte first');
  assert.deepEqual([...spi8.violations, ...spi16.violations], []);
});

test('chip API mutex: given back from an interrupt, the sleeping taker has it within 2 us; a timeout ends on time', () => {
  const { word, awakeWaiting } = probe();
  const released = word('mutex_released_us');
  const after = released - word('mutex_wait_from_us');
  assert.ok(after >= 1998 && after <= 2000, `given back ${after} us into the wait (the timer was set for 2 ms just before)`);
  assert.ok(word('mutex_taken_us') - released <= 2, `taken ${word('mutex_taken_us') - released} us after`);
  // Asleep meanwhile but for the core's 1 ms tick.
  assert.ok(awakeWaiting < 40 * US, `awake ${awakeWaiting} ns of the 2 ms wait`);
  assert.equal(word('timeout_result'), 0, 'nobody gives the second one back');
  const waited = word('timeout_to_us') - word('timeout_from_us');
  assert.ok(waited >= 3000 && waited <= 3005, `mutex_enter_timeout_us(3000) returned after ${waited} us`);
});
