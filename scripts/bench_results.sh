#!/usr/bin/env bash
# Benchmark of the results commands against the speed of the disk.
#
# Generates results files (MS/MS searches of 25k, 100k and, with
# QV_BENCH_LARGE=1, 400k queries in the MIME and INI layouts, each once with
# the long peak lists of the plain generator and once with short ones, where
# the match lines make most of the bytes, and a protein report of 2k queries
# x 5,000 hits), lays out a server tree whose day file names them, and prints
# for each command, side by side in one run:
#   - its median wall time as a ratio to `cat`, to `wc -l` and to one plain
#     parsing pass (qv-parsefloor: every line split, every key found, every
#     match line's fields and protein items parsed into numbers) of the same
#     file; each round runs the three of them and then the command, so the
#     ratios compare runs made side by side,
#   - its peak resident memory as a ratio to the file size, and the same for
#     the peak above the peak of --version (the program's own start-up),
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
cmake --build "$BUILD" -j 4 --target qv-benchresfile qv-parsefloor qv-falnoquist >/dev/null
GEN="$(cd "$BUILD/bin" && pwd)/qv-benchresfile"
FLOOR="$(cd "$BUILD/bin" && pwd)/qv-parsefloor"
BIN="$(cd "${QV_BENCH_BIN:-$BUILD/bin}" && pwd)"
PROG="$BIN/qv-falnoquist"
READER="$BIN/qv-benchresfile"

DIR="$(mktemp -d /tmp/qvresults.XXXXXX)"
trap 'rm -rf "$DIR"' EXIT

# Median of the numbers on standard input.
median() {
    sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print 0; else print v[int((NR + 1) / 2)] }'
}

# Runs a command once with standard output to $DIR/out; sets RUN_US (wall
# time in microseconds) and RUN_KIB (peak resident KiB).
run_once() {
    local start end
    start=$(date +%s%N)
    /usr/bin/time -f %M -o "$DIR/rss" "$@" >"$DIR/out" 2>/dev/null || true
    end=$(date +%s%N)
    RUN_US=$(((end - start) / 1000))
    RUN_KIB=$(tail -n 1 "$DIR/rss")
}

# The digest of the last run's output. The results file's folder differs
# from run to run: left out of the digest.
output_digest() {
    sed "s#$DIR#DIR#g" "$DIR/out" | sha256sum | cut -c1-16
}

# Runs a command ROUNDS times; sets MICROS (median wall time), KIB (median
# peak resident KiB) and DIGEST.
measure() {
    local i
    local -a times=() peaks=()
    for ((i = 0; i < ROUNDS; i++)); do
        run_once "$@"
        times+=("$RUN_US")
        peaks+=("$RUN_KIB")
    done
    MICROS=$(printf '%s\n' "${times[@]}" | median)
    KIB=$(printf '%s\n' "${peaks[@]}" | median)
    DIGEST=$(output_digest)
}

# Like measure, for a command on results file $1 (the arguments after it):
# each round first runs cat, wc -l and the parsing pass on that file, then
# the command. Sets MICROS, KIB and DIGEST of the command, and CAT_US, WC_US
# and FLOOR_US, the medians of the baselines run in the same rounds.
measure_beside() {
    local f="$1" i
    shift
    local -a times=() peaks=() cats=() wcs=() floors=()
    for ((i = 0; i < ROUNDS; i++)); do
        run_once cat "$f"
        cats+=("$RUN_US")
        run_once wc -l "$f"
        wcs+=("$RUN_US")
        run_once "$FLOOR" "$f"
        floors+=("$RUN_US")
        run_once "$@"
        times+=("$RUN_US")
        peaks+=("$RUN_KIB")
    done
    MICROS=$(printf '%s\n' "${times[@]}" | median)
    KIB=$(printf '%s\n' "${peaks[@]}" | median)
    DIGEST=$(output_digest)
    CAT_US=$(printf '%s\n' "${cats[@]}" | median)
    WC_US=$(printf '%s\n' "${wcs[@]}" | median)
    FLOOR_US=$(printf '%s\n' "${floors[@]}" | median)
}

# One result line of the last measure_beside: name, file size.
report() {
    local name="$1" size="$2"
    awk -v n="$name" -v s="$size" -v c="$CAT_US" -v w="$WC_US" -v p="$FLOOR_US" -v t="$MICROS" -v k="$KIB" \
        -v vk="$version_kib" -v d="$DIGEST" 'BEGIN {
        printf "  %-26s %8.3f s %7.1fx cat %6.1fx wc-l %6.2fx parse %6.2fx file %6.2fx file>ver  %s\n",
               n, t / 1e6, (c > 0 ? t / c : 0), (w > 0 ? t / w : 0), (p > 0 ? t / p : 0),
               (s > 0 ? k * 1024 / s : 0), (s > 0 ? (k - vk) * 1024 / s : 0), d }'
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
    for layout in mime ini; do
        f="$DIR/S${q}_$layout.dat"
        "$GEN" generate "$f" "$q" "$layout" short
        files+=("$f")
        labels+=("$layout $q queries, short peak lists")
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

# The start-up first: the peak of --version is subtracted in the memory
# column "file>ver".
cd "$DIR/small/bin"
ROUNDS_SAVED=$ROUNDS
ROUNDS=$((ROUNDS * 5))
measure /bin/true
true_us=$MICROS
measure "$PROG" --version
version_us=$MICROS
version_kib=$KIB
version_digest=$DIGEST
measure "$PROG" --status --taskID "${smallTask[0]}"
status_us=$MICROS
status_digest=$DIGEST
ROUNDS=$ROUNDS_SAVED

echo "binaries: $BIN   rounds: $ROUNDS"
echo "columns: time, time/cat, time/wc -l, time/parsing pass, peak RSS/file size," \
     "(peak RSS - peak of --version)/file size, output digest"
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
    measure "$FLOOR" "$f"
    floor_us=$MICROS
    floor_kib=$KIB
    match_bytes=$(sed -n 's/.* match_bytes=\([0-9]*\) .*/\1/p' "$DIR/out")
    awk -v l="${labels[$i]}" -v s="$size" -v c="$cat_us" -v w="$wc_us" -v p="$floor_us" -v k="$floor_kib" \
        -v m="${match_bytes:-0}" 'BEGIN {
        printf "%s, %.1f MB (match lines %.0f%%): cat %.3f s, wc -l %.3f s, parsing pass %.3f s (%.2fx file)\n",
               l, s / 1e6, (s > 0 ? 100 * m / s : 0), c / 1e6, w / 1e6, p / 1e6, (s > 0 ? k * 1024 / s : 0) }'
    if [[ "$f" != "$pf" ]]; then
        measure_beside "$f" "$READER" read "$f" 1
        DIGEST="-"
        report "open+index" "$size"
    fi
    measure_beside "$f" "$PROG" --results --taskID "$task"
    report "--results" "$size"
    if [[ "$f" != "$pf" ]]; then
        measure_beside "$f" "$PROG" --xmlresults --taskID "$task" --reporttop 50
        report "--xmlresults --reporttop 50" "$size"
        measure_beside "$f" "$PROG" --result_file_ini --taskID "$task"
        report "--result_file_ini" "$size"
        measure_beside "$f" "$PROG" --result_file_mime --taskID "$task"
        report "--result_file_mime" "$size"
    fi
done

awk -v t="$true_us" -v v="$version_us" -v s="$status_us" -v dv="$version_digest" -v ds="$status_digest" \
    -v vk="$version_kib" 'BEGIN {
    printf "start-up: /bin/true %.4f s; --version %.1fx true %s (peak RSS %.1f MB); --status %.1fx true %s\n",
           t / 1e6, (t > 0 ? v / t : 0), dv, vk / 1024, (t > 0 ? s / t : 0), ds }'
