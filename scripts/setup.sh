#!/usr/bin/env bash
# Installs what the build and the tests need, or says exactly what to run where it cannot.
#   scripts/setup.sh          build tools: cross compiler, cmake, the Arduino builder (it
#                             preprocesses every sketch), Node.js packages
#   scripts/setup.sh --test   also what the tests need: GoogleTest, clang (fuzzer), sigrok-cli,
#                             gdb-multiarch, git (a test checks that building leaves the tree
#                             unchanged), QEMU, busybox, cpio and kmod for the Linux guest, and
#                             chromium for the browser page
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(gcc-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib cmake make g++
          arduino-builder arduino-ctags nodejs npm)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(libgtest-dev clang libclang-rt-dev sigrok-cli gdb-multiarch git qemu-system-x86 busybox-static cpio kmod chromium)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js may come from elsewhere than Debian: a working node and npm are enough.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs}"); missing=("${missing[@]/npm}")
fi
read -r -a missing <<<"${missing[*]}"

# What the packages take: apt's own figure (it asks, and the answer no installs nothing).
disk_use() {
  local line
  line=$(apt-get install --assume-no --no-install-recommends "${missing[@]}" 2>/dev/null | grep -o 'After this operation, .* used' || true)
  echo "setup: ${line:-installing} (a few minutes; the cross compiler's C++ library is most of it)"
}

if ((${#missing[@]})); then
  if [[ $(id -u) -eq 0 ]]; then
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    disk_use
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    echo "setup: installing ${missing[*]}"
    sudo apt-get update -qq
    disk_use
    sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "setup: missing packages. Run:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
fi

# The virtual board's emulator, at the exact version in package-lock.json.
if ! cmp -s package-lock.json node_modules/.installed-lock.json 2>/dev/null; then
  echo "setup: installing the virtual board's packages (npm ci)"
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json node_modules/.installed-lock.json
fi
