// A host may give up on a control transfer and start a new one with a SETUP before the old one's
// status stage. Whatever endpoint 0 had armed for the old transfer belongs to nobody then: a data
// token that comes right after the new SETUP must get the new request's data or a NAK, never
// the old transfer's bytes, and never a buffer half rewritten.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { assertCleanBus, bootWithUsb } from './usb_helpers.js';
import { setupPacket } from '../../sim/hosts/usb-host.js';

const TURNAROUND_NS = 10e3;
const DEADLINE_NS = 5e6;

// GET_DESCRIPTOR(configuration) read for one packet of its two, then GET_DESCRIPTOR(device) with
// its first IN token `tokenDelayNs` after the SETUP's handshake. Returns what that IN got, in
// order, until the data came.
function* abortThenAsk(host, tokenDelayNs) {
  const { sie } = host;
  const ep0In = () => sie.inToken(host.address, 0);
  assert.equal(sie.setup(host.address, setupPacket(0x80, 6, 0x0200, 0, 75)), 'ack');
  yield TURNAROUND_NS;
  const first = yield* host.token('in0', ep0In);
  assert.equal(first.status, 'ack');
  assert.equal(first.data.length, 64);
  yield TURNAROUND_NS; // the device arms the second packet meanwhile
  assert.equal(sie.setup(host.address, setupPacket(0x80, 6, 0x0100, 0, 18)), 'ack');
  const setupNs = host.now;
  yield tokenDelayNs;
  const answers = [];
  for (;;) {
    const r = ep0In();
    answers.push({ ...r, afterNs: host.now - setupNs });
    if (r.status !== 'nak' || host.now - setupNs > DEADLINE_NS) break;
    yield { wait: 'in0', untilNs: setupNs + DEADLINE_NS };
    yield 0.2e3; // a host's next token comes a little after the device armed it
  }
  // The status stage, as the host ends a control read.
  yield TURNAROUND_NS;
  const status = yield* host.token('out0', () => sie.outToken(host.address, 0, new Uint8Array(0), 1));
  return { answers, status: status.status };
}

test('EP0: after a SETUP that aborts a control read, the next IN gets the new data or a NAK, never stale bytes', () => {
  for (const tokenDelayNs of [1e3, 2e3, 4e3, 8e3]) {
    const { board, host } = bootWithUsb('lamp_blink');
    const info = host.connect();
    const { answers, status } = host.run(abortThenAsk(host, tokenDelayNs), 'abort a control read');
    const what = `IN token ${tokenDelayNs / 1e3} us after the SETUP`;
    const data = answers.at(-1);
    for (const a of answers.slice(0, -1)) assert.equal(a.status, 'nak', `${what}: ${JSON.stringify(a)}`);
    assert.equal(data.status, 'ack', what);
    assert.equal(data.pid, 1, `${what}: the new data stage starts with DATA1`);
    assert.deepEqual([...data.data], [...info.device], `${what}: the device descriptor`);
    assert.equal(status, 'ack', what);
    // And the pipe is in step: the next request is answered whole.
    assert.deepEqual([...host.transfer(setupPacket(0x80, 6, 0x0200, 0, 75)).data], [...info.configuration], what);
    assertCleanBus(assert, board, host);
  }
});
