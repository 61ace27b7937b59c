// The virtual board for Node.js: images read from disk, and fault reports with source lines from
// the image's ELF (addr2line). The board itself is virtual-board.js.
import { existsSync } from 'node:fs';
import { VirtualBoard as BoardCore } from './virtual-board.js';
import { loadImageFile } from './image-file.js';
import { placeFinder } from './debugger/source-place.js';
import { ROOT } from './programs.js';

export { bootFromFlash } from './virtual-board.js';

export class VirtualBoard extends BoardCore {
  // options as virtual-board.js has them, and options.elfPath: the image's ELF, for the source
  // lines of fault reports.
  constructor(image, { elfPath = null, ...options } = {}) {
    super(image, { place: placeFinder(elfPath, { root: ROOT }), ...options });
  }

  // The ELF beside the image (NAME.elf next to NAME.uf2) gives fault reports their source lines.
  static fromFile(path, options) {
    return VirtualBoard.fromImage(loadImageFile(path), path, options);
  }

  // An image already read (from `path`, whose ELF gives the source lines), perhaps over a kept flash.
  static fromImage(image, path, options) {
    const elfPath = path.replace(/\.(uf2|bin)$/, '.elf');
    return new VirtualBoard(image, { elfPath: existsSync(elfPath) ? elfPath : null, ...options });
  }
}
