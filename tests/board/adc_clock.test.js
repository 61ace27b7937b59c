// The converter runs on clk_adc: a conversion takes 96 of its cycles, and none completes while
// the clock is stopped. knob_monitor converts the knob once a pass, with the core's clock set-up.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { boot, MS } from './helpers.js';
import { Knob } from '../../sim/parts/knob.js';

const CLK_ADC_CTRL = 0x40008060;
const CLK_ADC_CTRL_ENABLE = 1 << 11;
const CLK_ADC_CTRL_AUXSRC_XOSC = 3 << 5;
const ALIAS_SET = 0x2000;
const ALIAS_CLR = 0x3000;
const ADC_CS = 0x4004c000;
const ADC_CS_READY = 1 << 8;

// Each conversion's length in ns, from its start to its result.
const lengths = (knob) => knob.conversionEnds.map((end, i) => end - knob.conversions[i]);

test('knob conversions take 96 cycles of clk_adc: 2 us from PLL_USB at 48 MHz, 8 us from the 12 MHz crystal', () => {
  const board = boot('knob_monitor');
  const knob = board.attach(new Knob(1000));
  board.runUntil(1500 * MS);
  assert.ok(knob.conversions.length >= 2);
  for (const ns of lengths(knob)) assert.ok(Math.abs(ns - 2000) < 1e-6, `${ns} ns at 48 MHz`);

  // clk_adc stopped, switched to the crystal, started again.
  board.mcu.writeUint32(CLK_ADC_CTRL + ALIAS_CLR, CLK_ADC_CTRL_ENABLE);
  board.mcu.writeUint32(CLK_ADC_CTRL, CLK_ADC_CTRL_AUXSRC_XOSC);
  board.mcu.writeUint32(CLK_ADC_CTRL + ALIAS_SET, CLK_ADC_CTRL_ENABLE);
  const from = knob.conversions.length;
  board.runFor(500 * MS);
  assert.ok(knob.conversions.length >= from + 2);
  for (const ns of lengths(knob).slice(from)) assert.ok(Math.abs(ns - 8000) < 1e-6, `${ns} ns at 12 MHz`);
});

test('with clk_adc stopped a conversion never completes, and the program waits on READY', () => {
  const board = boot('knob_monitor');
  const knob = board.attach(new Knob(1000));
  board.runUntil(1200 * MS);
  board.mcu.writeUint32(CLK_ADC_CTRL + ALIAS_CLR, CLK_ADC_CTRL_ENABLE);
  const started = knob.conversions.length;
  board.runFor(500 * MS);
  assert.equal(knob.conversions.length, started + 1, 'the next pass started one conversion');
  assert.equal(knob.conversionEnds.length, started, 'and it never ended');
  assert.equal(board.mcu.readUint32(ADC_CS) & ADC_CS_READY, 0);
});
