#!/usr/bin/env bash
# make test's runners: the host tests (built, then run by ctest) side by side with one node --test
# run of the virtual board's, the browser page's and the Linux host's tests. Ends with one line
# of totals; the whole run's time goes to build/test-record.txt, which make bench shows.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
# One more file than cores: many wait on make, a compiler, gdb or the browser for a while.
concurrency=$((jobs + 1))
logs=build/test-logs
mkdir -p "$logs"
start=${TEST_START:-$(date +%s)}  # make test's start, before the images' build

(
  cmake -S . -B build/host -DBUILD_TESTING=ON -DCMAKE_BUILD_TYPE= >/dev/null &&  # as make host-test
    cmake --build build/host -j"$jobs" >"$logs/host-build.txt" 2>&1 &&
    ctest --test-dir build/host --output-on-failure -j"$jobs"
) >"$logs/host.txt" 2>&1 &
host=$!

# The test files, the longest first by the last run's times (scripts/test-file-times.js), so that
# no long one starts last: a file not timed yet counts as the longest.
times=$logs/file-times.txt
ordered() {
  local dir file
  for dir in "$@"; do
    for file in "$dir"/*.test.js; do
      printf '%s\t%s\n' "$(awk -F'\t' -v f="$PWD/$file" '$2 == f { print $1; exit }' "$times" 2>/dev/null | grep . || echo 999999999)" "$file"
    done
  done | sort -t$'\t' -k1,1nr -k2,2 | cut -f2
}
node_tests() { # node_tests NICENESS DIR...: the files in DIRs, with both reporters
  local niceness=$1
  shift
  mapfile -t files < <(ordered "$@")
  nice -n "$niceness" node --test --test-concurrency="$concurrency" --test-reporter=spec --test-reporter-destination=stdout \
    --test-reporter=./scripts/test-file-times.js --test-reporter-destination="$times.new" "${files[@]}"
}

# With cores to spare the Linux guest runs beside the rest. On fewer the rest runs niced beside
# it: the guest's kernel keeps real-time USB time-outs, and starved of the CPU beside them, once,
# its run did not end within 15 minutes; the virtual board's tests keep simulated time.
if ((jobs >= 4)); then
  node_tests 0 tests/board tests/web tests/linux 2>&1 | tee "$logs/node.txt"
  node_status=${PIPESTATUS[0]}
  : >"$logs/linux.txt"
else
  node --test --test-reporter=spec tests/linux/ >"$logs/linux.txt" 2>&1 &
  linux=$!
  node_tests 10 tests/board tests/web 2>&1 | tee "$logs/node.txt"
  node_status=${PIPESTATUS[0]}
  wait "$linux"
  linux_status=$?
  cat "$logs/linux.txt"
  ((node_status)) || node_status=$linux_status
fi

# The times for the next run's order: the linux file's are kept from the runs that timed it.
if [[ -s $times.new ]]; then
  { cat "$times.new"; awk -F'\t' 'NR == FNR { seen[$2] = 1; next } !($2 in seen)' "$times.new" "$times" 2>/dev/null; } >"$times.next"
  mv "$times.next" "$times"
fi
rm -f "$times.new"

wait "$host"
host_status=$?
if ((host_status)) && [[ ! -s $logs/host.txt || $(tail -c 2000 "$logs/host.txt") != *"tests passed"* ]]; then
  echo "host tests: the build failed; its output is in $logs/host-build.txt" >&2
  tail -n 30 "$logs/host-build.txt" >&2
fi
grep -vE '^ *[0-9]+/[0-9]+ Test +#' "$logs/host.txt"

# ctest: "100% tests passed, 0 tests failed out of 23"; node: "ℹ pass 280", "ℹ fail 0".
host_failed=$(sed -nE 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/p' "$logs/host.txt" | tail -1)
host_total=$(sed -nE 's/.* tests failed out of ([0-9]+).*/\1/p' "$logs/host.txt" | tail -1)
count() { sed -nE "s/^ℹ $1 ([0-9]+)\$/\\1/p" "$logs/node.txt" "$logs/linux.txt" | awk '{ n += $1 } END { print n + 0 }'; }
node_passed=$(count pass)
node_failed=$(count fail)
host_failed=${host_failed:-0} host_total=${host_total:-0}
passed=$((host_total - host_failed + node_passed))
failed=$((host_failed + node_failed))
((host_status && !host_failed)) && failed=$((failed + 1))  # a host build that failed counts once
((node_status && !node_failed)) && failed=$((failed + 1))  # so does a node run that stopped
seconds=$(($(date +%s) - start))
took="$((seconds / 60)) min $((seconds % 60)) s on $jobs cores"
echo "make test: $passed passed, $failed failed (host $((host_total - host_failed))/$host_total, node $node_passed/$((node_passed + node_failed))) in $took"
printf '%s\t%s\t%s\t%s\t%s\n' "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$seconds" "$jobs" "$passed" "$failed" >>build/test-record.txt
((failed == 0))
