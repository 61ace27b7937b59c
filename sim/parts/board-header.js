// The text of the board's facts file, core/board/board.h, for board-pins.js. Read from disk here;
// the browser page's bundler puts the same text in its place (web/build.js).
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const BOARD_H_PATH = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'core', 'board', 'board.h');
export const BOARD_H = readFileSync(BOARD_H_PATH, 'utf8');
