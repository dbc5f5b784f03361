#!/usr/bin/env bash
# Benchmark of the task-ID files: the look-up of a task near the end of a day
# file of 100,000 records with an old file of 200,000 records, and the
# allocation of one new ID next to 100,000 records of the same day, each
# measured against reading the same files once with cat, side by side in one
# run (files in the page cache; the median of several rounds).
#
#   scripts/bench_taskfiles.sh [rounds]        (default 15)
#
# QV_BUILD_DIR selects the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."

ROUNDS="${1:-15}"
BUILD="${QV_BUILD_DIR:-build}"
DAY_RECORDS=100000
OLD_RECORDS=200000

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target qv-benchtasks qv-falnoquist >/dev/null
BENCH="$(cd "$BUILD/bin" && pwd)/qv-benchtasks"
FALNOQUIST="$(cd "$BUILD/bin" && pwd)/qv-falnoquist"

TREE="$(mktemp -d /tmp/qvbench.XXXXXX)"
trap 'rm -rf "$TREE"' EXIT
mkdir -p "$TREE"/{bin,config,data,logs}
cat >"$TREE/config/vornix.dat" <<'EOF'
Options
InterFileBasePath ../data
VornixControlFile ../data/vornix.control
end
EOF
cd "$TREE/bin"

ID="$("$BENCH" generate "$DAY_RECORDS" "$OLD_RECORDS")"
DAY_FILE="$(ls ../data/*/task_id)"
OLD_FILE=../data/task_id

# Microseconds that one run of a command takes.
micros() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

report() {
    awk -v w="$1" -v t="$2" -v b="$3" \
        'BEGIN { printf "  %-44s %8.1f ms   read once %8.1f ms   ratio %.2f\n", w, t / 1000, b / 1000, t / b }'
}

# Warm the page cache.
cat "$DAY_FILE" "$OLD_FILE" >/dev/null
"$BENCH" lookup "$ID" >/dev/null

echo "day file: $DAY_RECORDS records ($(stat -c %s "$DAY_FILE") bytes), old file: $OLD_RECORDS records ($(stat -c %s "$OLD_FILE") bytes)"

# 1. Inside one process, side by side in each round: the operation against
#    one read of the same two files (128 KiB reads, as cat does).
read -r read_l lookup read_c create <<<"$("$BENCH" measure "$ID" "$ROUNDS")"
echo "in one process ($ROUNDS rounds, medians):"
report "look-up of task $ID" "$lookup" "$read_l"
report "allocation of a new ID" "$create" "$read_c"

# 2. Whole runs of qv-falnoquist --status and --create_task_id, including
#    the program's start (shared libraries), against cat of the same files.
: >"$TREE/cat_l"; : >"$TREE/lookup"; : >"$TREE/cat_c"; : >"$TREE/create"
for _ in $(seq "$ROUNDS"); do
    micros cat "$DAY_FILE" "$OLD_FILE" >>"$TREE/cat_l"
    micros "$FALNOQUIST" --status --taskID "$ID" >>"$TREE/lookup"
    micros cat "$DAY_FILE" "$OLD_FILE" >>"$TREE/cat_c"
    micros "$FALNOQUIST" --create_task_id >>"$TREE/create"
done
: >"$TREE/start"
for _ in $(seq "$ROUNDS"); do micros "$FALNOQUIST" --version >>"$TREE/start"; done
echo "whole runs of qv-falnoquist against cat ($ROUNDS rounds, medians; --version alone $(median <"$TREE/start" | awk '{ printf "%.1f", $1 / 1000 }') ms):"
report "--status --taskID $ID" "$(median <"$TREE/lookup")" "$(median <"$TREE/cat_l")"
report "--create_task_id" "$(median <"$TREE/create")" "$(median <"$TREE/cat_c")"
