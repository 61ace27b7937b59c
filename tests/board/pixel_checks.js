// Checks shared by the pixel images' board tests.
import assert from 'node:assert/strict';
import { DRIVER_BIT_NS } from '../../sim/parts/ws2812.js';

export const BIT_TOLERANCE_NS = 10;

// Every high, and every low but a frame's last (it runs into the resting line), within the
// tolerance of the driver's figures.
export function assertBitTimes(frames) {
  for (const [n, f] of frames.entries()) {
    for (const [i, b] of f.bits.entries()) {
      const high = b.value ? DRIVER_BIT_NS.t1h : DRIVER_BIT_NS.t0h;
      assert.ok(Math.abs(b.highNs - high) <= BIT_TOLERANCE_NS, `frame ${n} bit ${i}: high ${b.highNs} ns, not ${high}`);
      if (i === f.bits.length - 1) continue;
      const low = b.value ? DRIVER_BIT_NS.t1l : DRIVER_BIT_NS.t0l;
      assert.ok(Math.abs(b.lowNs - low) <= BIT_TOLERANCE_NS, `frame ${n} bit ${i}: low ${b.lowNs} ns, not ${low}`);
    }
  }
}
