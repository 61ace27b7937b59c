#!/usr/bin/env bash
# Builds the Linux guest the real-host tests boot in QEMU, from Debian's own packages:
#   build/guest/vmlinuz        Debian's current amd64 kernel
#   build/guest/initramfs.gz   its USB host and CDC-ACM modules, busybox, xiao-monitor and
#                              xiao-flash (linked statically), the images, and the guest's init
# The kernel package is found through linux-image-amd64's dependency, since its name moves with
# every kernel release, and kept under build/guest/kernel/ once fetched. Needs no root.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
out=$root/build/guest
here=$root/tests/linux/guest
modules=(usbcore xhci-hcd xhci-pci cdc-acm usbhid hid-generic evdev)

mkdir -p "$out"

# --- the kernel and its modules -------------------------------------------------------------
fetch() { # apt-get download, without the warning about root's downloads not being sandboxed
  (cd "$1" && apt-get download -q "$2" 2> >(grep -v 'unsandboxed as root' >&2)) >/dev/null
}
kernel=$out/kernel
if [[ ! -f $kernel/vmlinuz || "$(cat "$kernel/modules/wanted" 2>/dev/null)" != "${modules[*]}" ]]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  fetch "$work" linux-image-amd64
  depends=$(dpkg-deb -f "$work"/linux-image-amd64_*.deb Depends)   # "linux-image-6.1.0-N-amd64 (= V)"
  package=${depends%% *}
  version=$(sed -n 's/.*(= \([^)]*\)).*/\1/p' <<<"$depends")
  echo "guest: fetching $package $version"
  fetch "$work" "$package=$version"
  dpkg-deb -x "$work/${package}_"*.deb "$work/tree"
  rm -rf "$kernel.new" && mkdir -p "$kernel.new/modules"
  cp "$work"/tree/boot/vmlinuz-* "$kernel.new/vmlinuz"
  echo "$package $version" >"$kernel.new/version"

  # Each module after the ones it depends on (modinfo's "depends" field, followed to the end).
  declare -A placed=()
  order=()
  place() {
    local name=${1//_/-} file dep
    [[ -n ${placed[$name]:-} ]] && return
    file=$(find "$work/tree/lib/modules" -name "$name.ko" -print -quit)
    [[ -n $file ]] || { echo "guest: $package has no module $name" >&2; exit 1; }
    placed[$name]=1
    for dep in $(modinfo -F depends "$file" | tr ',' ' '); do place "$dep"; done
    cp "$file" "$kernel.new/modules/"
    order+=("$name.ko")
  }
  for m in "${modules[@]}"; do place "$m"; done
  printf '%s\n' "${order[@]}" >"$kernel.new/modules/order"
  echo "${modules[*]}" >"$kernel.new/modules/wanted"
  rm -rf "$kernel" && mv "$kernel.new" "$kernel"
fi
ln -sf kernel/vmlinuz "$out/vmlinuz"

# --- the initramfs ----------------------------------------------------------------------------
staging=$out/initramfs
rm -rf "$staging"
mkdir -p "$staging"/{bin,lib,images,proc,sys,dev,tmp,mnt}
cp -r "$kernel/modules" "$staging/lib/modules"
cp /bin/busybox "$staging/bin/busybox"
cp "$here/init" "$staging/init"
chmod 755 "$staging/init"

# The board tools as a user runs them, linked statically: the guest has no C library.
cmake -S "$root" -B "$out/tools" -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_EXE_LINKER_FLAGS=-static >/dev/null
cmake --build "$out/tools" -j"$(nproc)" --target xiao-flash xiao-monitor >/dev/null
cp "$out/tools/tools/flash/xiao-flash" "$out/tools/tools/monitor/xiao-monitor" "$staging/bin/"
cp "$root"/build/fw/*.uf2 "$staging/images/"

(cd "$staging" && find . | LC_ALL=C sort | cpio -o -H newc -R 0:0 --quiet) | gzip -6 >"$out/initramfs.gz.new"
mv "$out/initramfs.gz.new" "$out/initramfs.gz"
echo "guest: $(cat "$kernel/version"), modules $(tr '\n' ' ' <"$kernel/modules/order")"
