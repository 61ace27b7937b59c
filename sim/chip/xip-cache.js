// The XIP cache in front of the flash (2.6.3.1 XIP Cache): 16 KB, two-way set-associative, in
// 8-byte lines. rp2040js reads the flash memory straight; here a line once read stays in the
// cache and is served from it until it is evicted or the cache is flushed, so a firmware that
// programs the flash and does not flush (XIP_CTRL FLUSH, the ROM's flash_flush_cache) reads its
// old contents back, as it would on the chip.
//
// The windows: 0x10.. cacheable and allocating, 0x11.. checked but not allocating, 0x12.. not
// checked but allocating, 0x13.. neither. With XIP_CTRL CTRL.EN 0 every read goes to the flash.
const LINE_BYTES = 8;
const WAYS = 2;
const SETS = (16 * 1024) / (LINE_BYTES * WAYS);
const XIP_CTRL_CTRL = 0x00, XIP_CTRL_FLUSH = 0x04;
const CTRL_EN = 1 << 0;
const WINDOW_CHECKS = [true, true, false, false];
const WINDOW_ALLOCATES = [true, false, true, false];

export class XipCache {
  // memory: the flash's bytes (rp2040js's, 16 MB); ctrl: the XIP_CTRL register block.
  constructor(memory, ctrl) {
    this.memory = memory;
    this.ctrl = ctrl;
    this.tags = new Int32Array(SETS * WAYS).fill(-1); // line number held by each way, -1 none
    this.lines = new Uint8Array(SETS * WAYS * LINE_BYTES);
    this.older = new Uint8Array(SETS); // the way to replace next in each set
    this.flushes = 0;
    const write = ctrl.writeUint32.bind(ctrl);
    ctrl.writeUint32 = (offset, value) => {
      write(offset, value);
      if (offset === XIP_CTRL_FLUSH) this.flush();
    };
  }

  flush() {
    this.tags.fill(-1);
    this.flushes++;
  }

  get enabled() {
    return (this.ctrl.readUint32(XIP_CTRL_CTRL) & CTRL_EN) !== 0;
  }

  // An aligned read of `size` bytes at a system address in one of the four windows.
  read(address, size) {
    const window = (address >>> 24) & 3;
    const offset = address & 0xffffff;
    if (offset + size > this.memory.length) return 0xffffffff >>> (32 - 8 * size);
    const enabled = this.enabled;
    const bytes = this.fetch(offset, enabled && WINDOW_CHECKS[window], enabled && WINDOW_ALLOCATES[window]);
    const at = offset % LINE_BYTES;
    let value = 0;
    for (let i = size - 1; i >= 0; i--) value = (value << 8) | bytes[at + i];
    return value >>> 0;
  }

  // The 8 bytes of the line holding `offset`: from the cache on a hit (when checked), otherwise
  // from the flash, kept in the cache when allocating.
  fetch(offset, check, allocate) {
    const line = Math.floor(offset / LINE_BYTES);
    const set = line % SETS;
    if (check) {
      for (let way = 0; way < WAYS; way++) {
        const slot = set * WAYS + way;
        if (this.tags[slot] === line) {
          this.older[set] = way ^ 1;
          return this.lines.subarray(slot * LINE_BYTES, (slot + 1) * LINE_BYTES);
        }
      }
    }
    const fresh = this.memory.subarray(line * LINE_BYTES, (line + 1) * LINE_BYTES);
    if (!allocate) return fresh;
    let way = this.older[set];
    for (let w = 0; w < WAYS; w++) if (this.tags[set * WAYS + w] === line) way = w; // refreshed in place
    const slot = set * WAYS + way;
    this.tags[slot] = line;
    this.lines.set(fresh, slot * LINE_BYTES);
    this.older[set] = way ^ 1;
    return this.lines.subarray(slot * LINE_BYTES, (slot + 1) * LINE_BYTES);
  }
}
