#!/usr/bin/env bash
# Benchmark of the results commands against the speed of the disk.
#
# Generates results files (MS/MS searches of 25k, 100k and, with
# QV_BENCH_LARGE=1, 400k queries in the MIME and INI layouts, and a protein
# report of 2k queries x 5,000 hits), lays out a server tree whose day file
# names them, and prints for each command, side by side in one run:
#   - its median wall time as a ratio to `cat` and to `wc -l` of the same file,
#   - its peak resident memory as a ratio to the file size,
#   - a sha256 digest of its standard output (compare runs byte for byte).
# A start-up line gives --version and --status as ratios to /bin/true.
#
#   scripts/bench_results.sh [rounds]          (default 3)
#
# QV_BUILD_DIR   build folder of this tree (default: build); its programs
#                generate the files and are measured
# QV_BENCH_BIN   folder of another qv-falnoquist and qv-benchresfile to
#                measure instead (for example a build of an earlier commit)
# QV_BENCH_LARGE=1 adds the 400k-query files
# QV_BENCH_SIZES overrides the list of query counts (for example "2000")
set -euo pipefail
cd "$(dirname "$0")/.."

ROUNDS="${1:-3}"
BUILD="${QV_BUILD_DIR:-build}"
SIZES="${QV_BENCH_SIZES:-25000 100000}"
if [[ "${QV_BENCH_LARGE:-0}" == 1 ]]; then
    SIZES="$SIZES 400000"
fi
PROTEIN_QUERIES="${QV_BENCH_PROTEIN_QUERIES:-2000}"
PROTEIN_HITS="${QV_BENCH_PROTEIN_HITS:-5000}"

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j 4 --target qv-benchresfile qv-falnoquist >/dev/null
GEN="$(cd "$BUILD/bin" && pwd)/qv-benchresfile"
BIN="$(cd "${QV_BENCH_BIN:-$BUILD/bin}" && pwd)"
PROG="$BIN/qv-falnoquist"
READER="$BIN/qv-benchresfile"

DIR="$(mktemp -d /tmp/qvresults.XXXXXX)"
trap 'rm -rf "$DIR"' EXIT

# Median of the numbers on standard input.
median() {
    sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print 0; else print v[int((NR + 1) / 2)] }'
}

# Runs a command ROUNDS times with standard output to a file; sets
# MICROS (median wall time), KIB (median peak resident KiB) and DIGEST.
measure() {
    local i start end
    local -a times=() peaks=()
    for ((i = 0; i < ROUNDS; i++)); do
        start=$(date +%s%N)
        /usr/bin/time -f %M -o "$DIR/rss" "$@" >"$DIR/out" 2>/dev/null || true
        end=$(date +%s%N)
        times+=($(((end - start) / 1000)))
        peaks+=("$(tail -n 1 "$DIR/rss")")
    done
    MICROS=$(printf '%s\n' "${times[@]}" | median)
    KIB=$(printf '%s\n' "${peaks[@]}" | median)
    # The results file's folder differs from run to run: left out of the digest.
    DIGEST=$(sed "s#$DIR#DIR#g" "$DIR/out" | sha256sum | cut -c1-16)
}

# One result line: name, file size, cat and wc -l times.
report() {
    local name="$1" size="$2" cat_us="$3" wc_us="$4"
    awk -v n="$name" -v s="$size" -v c="$cat_us" -v w="$wc_us" -v t="$MICROS" -v k="$KIB" -v d="$DIGEST" 'BEGIN {
        printf "  %-26s %9.3f s %8.1fx cat %7.1fx wc-l %6.2fx file  %s\n",
               n, t / 1e6, (c > 0 ? t / c : 0), (w > 0 ? t / w : 0), (s > 0 ? k * 1024 / s : 0), d }'
}

files=()
labels=()
for q in $SIZES; do
    for layout in mime ini; do
        f="$DIR/R${q}_$layout.dat"
        "$GEN" generate "$f" "$q" "$layout"
        files+=("$f")
        labels+=("$layout $q queries")
    done
done
pf="$DIR/P${PROTEIN_QUERIES}x${PROTEIN_HITS}.dat"
"$GEN" protein "$pf" "$PROTEIN_QUERIES" "$PROTEIN_HITS"
files+=("$pf")
labels+=("protein report ${PROTEIN_QUERIES} x ${PROTEIN_HITS}")

mapfile -t tasks < <("$GEN" tree "$DIR/tree" "${files[@]}")
small="$DIR/small.dat"
"$GEN" generate "$small" 20 ini
mapfile -t smallTask < <("$GEN" tree "$DIR/small" "$small")

echo "binaries: $BIN   rounds: $ROUNDS   (time, time/cat, time/wc -l, peak RSS/file size, output digest)"
cd "$DIR/tree/bin"
for i in "${!files[@]}"; do
    f="${files[$i]}"
    task="${tasks[$i]}"
    cat "$f" >/dev/null
    size=$(stat -c %s "$f")
    measure cat "$f"
    cat_us=$MICROS
    measure wc -l "$f"
    wc_us=$MICROS
    awk -v l="${labels[$i]}" -v s="$size" -v c="$cat_us" -v w="$wc_us" 'BEGIN {
        printf "%s, %.1f MB: cat %.3f s, wc -l %.3f s\n", l, s / 1e6, c / 1e6, w / 1e6 }'
    if [[ "$f" != "$pf" ]]; then
        measure "$READER" read "$f" 1
        DIGEST="-"
        report "open+index" "$size" "$cat_us" "$wc_us"
    fi
    measure "$PROG" --results --taskID "$task"
    report "--results" "$size" "$cat_us" "$wc_us"
    if [[ "$f" != "$pf" ]]; then
        measure "$PROG" --xmlresults --taskID "$task" --reporttop 50
        report "--xmlresults --reporttop 50" "$size" "$cat_us" "$wc_us"
        measure "$PROG" --result_file_ini --taskID "$task"
        report "--result_file_ini" "$size" "$cat_us" "$wc_us"
        measure "$PROG" --result_file_mime --taskID "$task"
        report "--result_file_mime" "$size" "$cat_us" "$wc_us"
    fi
done

cd "$DIR/small/bin"
ROUNDS_SAVED=$ROUNDS
ROUNDS=$((ROUNDS * 5))
measure /bin/true
true_us=$MICROS
measure "$PROG" --version
version_us=$MICROS
version_digest=$DIGEST
measure "$PROG" --status --taskID "${smallTask[0]}"
status_us=$MICROS
status_digest=$DIGEST
ROUNDS=$ROUNDS_SAVED
awk -v t="$true_us" -v v="$version_us" -v s="$status_us" -v dv="$version_digest" -v ds="$status_digest" 'BEGIN {
    printf "start-up: /bin/true %.4f s; --version %.1fx true %s; --status %.1fx true %s\n",
           t / 1e6, (t > 0 ? v / t : 0), dv, (t > 0 ? s / t : 0), ds }'
