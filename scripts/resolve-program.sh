#!/usr/bin/env bash
# What `make build/sim/debug/flash P=...` means by P. Prints one line, NAME, SKETCH and UF2 apart by
# the unit separator (0x1f; a tab would merge with an empty field):
#   an image of the build (a program, an example, a test image)  NAME, no SKETCH, its UF2
#   a sketch folder, or the path of its main .ino              NAME (the folder's), SKETCH, UF2
#   an image file (.uf2)                                       NAME, no SKETCH, the file itself
# or, on stderr, one line saying what is wrong, and exits 1. Paths may hold spaces. FW_DIR (the
# second argument, build/fw by default) is where the build puts its images.
set -euo pipefail
cd "$(dirname "$0")/.."
p=${1:-}
fw=$(realpath -m "${2:-build/fw}")

fail() {
  echo "$*" >&2
  exit 1
}
[[ -n $p ]] || fail "P is empty: give a program's name, a sketch folder or a .uf2 file"

images() { sed -n 's/^firmware_image(\([A-Za-z0-9_]*\) .*/\1/p' cmake/images.cmake; }

if [[ $p == *.uf2 ]]; then
  [[ -f $p ]] || fail "$p: no such image file"
  name=$(basename "$p" .uf2)
  printf '%s\x1f\x1f%s\n' "$name" "$(realpath "$p")"
  exit 0
fi

if [[ $p == *.ino ]]; then
  [[ -f $p ]] || fail "$p: no such file"
  folder=$(dirname "$(realpath "$p")")
  [[ $(basename "$p" .ino) == "$(basename "$folder")" ]] \
    || fail "$p is not its folder's main sketch: a sketch folder is named after its main .ino ($(basename "$folder").ino)"
  p=$folder
fi

if [[ $p != */* ]] && images | grep -qx -- "$p"; then
  printf '%s\x1f\x1f%s\n' "$p" "$fw/$p.uf2"
  exit 0
fi

if [[ -d $p ]]; then
  dir=$(realpath "$p")
  name=$(basename "$dir")
  [[ -f $dir/$name.ino ]] || fail "$p is not a sketch folder: it holds no $name.ino (a sketch folder is named after its main .ino)"
  [[ $name =~ ^[A-Za-z0-9_][A-Za-z0-9_.-]*$ ]] \
    || fail "$p: a sketch folder's name takes letters, digits, '_', '-' and '.' only (as in the Arduino IDE)"
  printf '%s\x1f%s\x1f%s\n' "$name" "$dir" "$fw/$name.uf2"
  exit 0
fi

if [[ $p == */* || $p == .* || $p == ~* ]]; then
  fail "$p: no such folder"
fi
programs=$(sed -n 's/^firmware_image(\([A-Za-z0-9_]*\) [a-z_]*\/[a-z_]*\.ino.*/\1/p' cmake/images.cmake | paste -sd, - | sed 's/,/, /g')
examples=$(sed -n 's/^firmware_image(\([A-Za-z0-9_]*\) examples\/.*/\1/p' cmake/images.cmake | paste -sd, - | sed 's/,/, /g')
fail "unknown program '$p'; the programs are: $programs; the examples: $examples; or give a sketch folder, its .ino, or a .uf2 file"
