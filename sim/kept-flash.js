// A board's whole flash kept in a file between runs, so that what the firmware writes there (its
// EEPROM) survives as it does on a board that is unplugged and flashed again. Flashing an image
// erases the 4 KB sectors it covers and writes it, as the boot loader does; the rest of the
// flash is what the last run left.
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { FLASH_SIZE } from './image.js';

const SECTOR = 4096;

export class KeptFlashError extends Error {}

// The flash to boot from: the image over what `path` holds (a fresh, erased flash if there is no
// such file yet).
export function flashWithImage(path, image) {
  const flash = new Uint8Array(FLASH_SIZE).fill(0xff);
  if (existsSync(path)) {
    const kept = readFileSync(path);
    if (kept.length !== FLASH_SIZE) {
      throw new KeptFlashError(`${path}: ${kept.length} bytes is not a kept flash (${FLASH_SIZE} bytes); give another file, or remove it to start from an erased flash`);
    }
    flash.set(kept);
  }
  const covered = Math.ceil(image.size / SECTOR) * SECTOR;
  flash.fill(0xff, 0, covered);
  flash.set(image.flash.subarray(0, image.size));
  return { ...image, flash };
}

export function keepFlash(path, flash) {
  writeFileSync(path, flash);
}
