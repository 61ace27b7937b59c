// A peripheral register written through one of its atomic aliases (datasheet 2.1.2, "Atomic
// Register Access": +0x1000 XOR, +0x2000 SET, +0x3000 CLR; rp2040js passes the alias as 0..3):
// the register's new value from its old one.
export function aliasedValue(old, value, type) {
  switch (type) {
    case 1: return (old ^ value) >>> 0;
    case 2: return (old | value) >>> 0;
    case 3: return (old & ~value) >>> 0;
    default: return value >>> 0;
  }
}
