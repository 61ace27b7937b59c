#!/usr/bin/env bash
# The Arduino builder's part of one sketch's image, as a build step:
#   sketch-builder.sh BUILD_PATH INO MERGED LIBRARIES BUILDER [BUILDER ARGS...]
# (LIBRARIES '-': the core's and its platform's libraries only)
# 1. Preprocessing: BUILD_PATH/sketch/MAIN.ino.cpp (the folder's .ino files joined in the IDE's
#    order, Arduino.h included, prototypes added, #line directives back to the sketch's lines).
#    With it the builder resolves the sketch's #includes to libraries, from LIBRARIES (the
#    sketchbook's libraries folder), and records what it found in BUILD_PATH/includes.cache.
# 2. When it resolved any library: the builder's own compile in the same build path, which builds
#    each library as the IDE does (its layout, utility/, dot_a_linkage) with the platform's
#    recipes. Only the library objects are taken from it; the sketch and the core are the CMake
#    build's own.
# Writes BUILD_PATH/libraries.flags (the libraries' -I options, for gcc's @file) and
# BUILD_PATH/libraries.d (the libraries' files, as make dependencies of MERGED, the preprocessed
# source) and BUILD_PATH/libraries.ld (a linker script whose INPUT names the library objects in the builder's
# link order). A missing library or one that cannot be used here stops with one line saying so.
set -uo pipefail
build=$1 ino=$2 merged=$3 libraries=$4 builder=$5
shift 5
args=("$@")
# The core the builder compiles depends on these options and the platform's files, not on where
# the libraries are looked for: the cached core's key (below) is taken before -libraries is added.
core_options=("$@")
[[ -d $libraries ]] && args+=(-libraries "$libraries")
mkdir -p "$build"

fail() {
  echo "$*" >&2
  exit 1
}

# A library's folder from its include folder: the folder itself, or the one holding its src/.
library_root() {
  if [[ $(basename "$1") == src ]]; then dirname "$1"; else echo "$1"; fi
}

# gcc's "FILE:LINE:COL: fatal error: HEADER: No such file or directory" as one line naming the
# #include and where libraries are looked for; any other failure's messages as they are.
explain() {
  local out=$1 what=$2 file line header directive
  if [[ $out =~ (^|$'\n')([^$'\n']*):([0-9]+):[0-9]+:\ fatal\ error:\ ([^$'\n']*):\ No\ such\ file\ or\ directory ]]; then
    file=${BASH_REMATCH[2]} line=${BASH_REMATCH[3]} header=${BASH_REMATCH[4]}
    directive=$(sed -n "${line}{s/^[[:space:]]*//;s/[[:space:]]*$//;p}" "$file" 2>/dev/null)
    if [[ $libraries == - ]]; then # the repository's own images look in the core's alone
      fail "$file:$line: ${directive:-#include <$header>}: no library in the core has $header"
    fi
    fail "$file:$line: ${directive:-#include <$header>}: no library in the core or in $libraries has $header (LIBRARIES=DIR looks in another folder)"
  fi
  grep -vE '^exit status' <<<"$out" >&2
  fail "arduino-builder could not $what $ino (its message is above)"
}

# It prints the preprocessed text, and among it the architecture warnings, on its output; its
# other warnings (a library's malformed library.properties, say) on its errors, shown as they come.
# (Not kept in the build path: the builder empties that when its options change.)
text=$(mktemp)
trap 'rm -f "$text"' EXIT
out=$("$builder" -preprocess "${args[@]}" -build-path "$build" "$ino" 2>&1 >"$text") || explain "$out" preprocess
[[ -z $out ]] || echo "$out" >&2
arch=$(grep -E '^WARNING: library .* claims to run on ' "$text")

# The include folders the builder resolved, in its order: the first entry is the core's.
mapfile -t found < <(sed -nE 's/^ *"Includepath": "(.+)"$/\1/p' "$build/includes.cache" | tail -n +2)
: >"$build/libraries.flags.new"
for dir in "${found[@]}"; do
  esc=${dir//\\/\\\\}
  printf '"-I%s"\n' "${esc//\"/\\\"}" >>"$build/libraries.flags.new"
done
# Only a changed file makes the sketch compile again.
cmp -s "$build/libraries.flags.new" "$build/libraries.flags" 2>/dev/null \
  && rm "$build/libraries.flags.new" || mv "$build/libraries.flags.new" "$build/libraries.flags"

# The libraries' files, so that a change to one of them runs this step again (a make depfile for
# the merged source, the step's first output); with libraries, the core's headers too, which the
# library objects include: the builder's compile then rebuilds the objects a change reaches.
core=$(sed -nE 's/^ *"Includepath": "(.+)"$/\1/p' "$build/includes.cache" | head -1)
{
  printf '%s:' "${merged// /\\ }"
  for dir in "${found[@]}"; do
    lib=$(library_root "$dir")
    find "$lib" -type f -print | while IFS= read -r f; do printf ' \\\n  %s' "${f// /\\ }"; done
  done
  if ((${#found[@]})) && [[ -n $core ]]; then
    find -L "$core" -type f -name '*.h' -print | while IFS= read -r f; do printf ' \\\n  %s' "${f// /\\ }"; done
  fi
  echo
} >"$build/libraries.d"

if ((${#found[@]} == 0)); then
  echo "/* this sketch uses no library */" >"$build/libraries.ld"
  exit 0
fi

# Here the IDE only warns and compiles anyway; code for another chip's registers fails later, with
# messages far from the cause, so it stops here.
[[ -z $arch ]] || fail "${arch#WARNING: } Not built: its library.properties 'architectures' names neither * nor rp2040."
for dir in "${found[@]}"; do
  lib=$(library_root "$dir")
  props=$lib/library.properties
  # This builder takes no precompiled library (it would compile the sources beside the .a).
  if [[ -f $props ]] && grep -qE '^precompiled=(true|full)' "$props"; then
    fail "library $(basename "$lib") in $lib is precompiled (library.properties: precompiled=...); this build compiles libraries from their sources only"
  fi
done

# Libraries of headers only give the link nothing: the builder's compile (the core's with them) is
# skipped.
sources=
for dir in "${found[@]}"; do
  sources+=$(find "$(library_root "$dir")" -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.S' \) -print -quit)
done
if [[ -z $sources ]]; then
  echo "/* this sketch's libraries are headers only */" >"$build/libraries.ld"
  exit 0
fi

# The builder compiles the core for its link (about 6 s on one core) unless its build cache has
# it. The sketches of one build tree share a cache, as the IDE's builds share its build cache: in
# a folder named after the builder's options and the list of the platform's files (the builder
# itself sees only changed times, not a file renamed or removed). Each compile works on its own
# copy, since the builder rewrites a cached archive in place while another sketch's compile may
# be linking it; a new archive is published whole, by rename. Only the library objects are taken
# from this compile, so the cached core cannot change the image.
hardware=$(cd "$(dirname "$0")/../hardware" && pwd)
key=$({ printf '%s\n' "${core_options[@]}"; find -L "$hardware" -type f | LC_ALL=C sort; } | md5sum | cut -c1-16)
shared=$(dirname "$build")/.core-cache/$key
own=$build/core-cache
rm -rf "$own"
mkdir -p "$own/core" "$shared/core"
cp -p "$shared"/core/*.a "$own/core/" 2>/dev/null
out=$("$builder" -compile -verbose "${args[@]}" -build-path "$build" -build-cache "$own" "$ino" 2>&1) || explain "$out" compile
for archive in "$own"/core/*.a; do
  [[ -f $archive ]] || continue
  published=$shared/core/${archive##*/}
  [[ $archive -nt $published ]] || continue
  cp -p "$archive" "$published.$$" && mv -f "$published.$$" "$published"
done
# The library compiles' messages (their warnings), not the sketch's, which its own compile shows.
awk -v objects="-o \"$build/libraries/" '
  /^"/ { show = index($0, objects) > 0; next }
  /^(Compiling|Linking|Using|Detecting|Generating|Sketch uses|Global variables)/ { show = 0; next }
  show' <<<"$out" >&2
# The link line: library objects (and dot_a_linkage archives) follow the sketch's.
mapfile -t objects < <(grep -F -- "-Wl,--whole-archive" <<<"$out" | tail -1 \
  | awk -v lib="$build/libraries/" -F'"' '{ for (i = 2; i <= NF; i += 2) if (index($i, lib) == 1) print $i }')
if ((${#objects[@]} == 0)); then
  echo "/* this sketch's libraries are headers only */" >"$build/libraries.ld"
else
  { echo "INPUT("; printf '  "%s"\n' "${objects[@]}"; echo ")"; } >"$build/libraries.ld"
fi
