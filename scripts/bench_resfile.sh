#!/usr/bin/env bash
# Benchmark of the results file reader: reading and indexing a synthetic
# MS/MS results file of 100,000 queries (both layouts), against reading the
# same file once with cat (file in the page cache; medians over the rounds).
#
#   scripts/bench_resfile.sh [queries] [rounds]      (defaults 100000, 5)
#
# QV_BUILD_DIR selects the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."

QUERIES="${1:-100000}"
ROUNDS="${2:-5}"
BUILD="${QV_BUILD_DIR:-build}"

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j 4 --target qv-benchresfile >/dev/null
BENCH="$(cd "$BUILD/bin" && pwd)/qv-benchresfile"

DIR="$(mktemp -d /tmp/qvresbench.XXXXXX)"
trap 'rm -rf "$DIR"' EXIT

# Median microseconds of `cat file > /dev/null` over the rounds.
cat_micros() {
    local file="$1" i start end
    local -a times=()
    for ((i = 0; i < ROUNDS; i++)); do
        start=$(date +%s%N)
        cat "$file" >/dev/null
        end=$(date +%s%N)
        times+=($(((end - start) / 1000)))
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((ROUNDS + 1) / 2))p"
}

for layout in mime ini; do
    file="$DIR/F$layout.dat"
    "$BENCH" generate "$file" "$QUERIES" "$layout"
    cat "$file" >/dev/null  # into the page cache
    size=$(stat -c %s "$file")
    cat_us=$(cat_micros "$file")
    read_us=$("$BENCH" read "$file" "$ROUNDS")
    awk -v l="$layout" -v q="$QUERIES" -v s="$size" -v c="$cat_us" -v r="$read_us" 'BEGIN {
        printf "%-4s %d queries, %.1f MB: read+index %.3f s, cat %.3f s, ratio %.1f\n",
               l, q, s / 1e6, r / 1e6, c / 1e6, (c > 0 ? r / c : 0) }'
done
