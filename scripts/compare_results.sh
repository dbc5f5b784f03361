#!/usr/bin/env bash
# Compares what two builds answer for the results commands, byte for byte.
#
#   scripts/compare_results.sh OTHER_BIN_DIR
#
# Generates results files (varied MS/MS searches in both layouts, plain
# benchmark files and a protein report), lays out a server tree whose day
# file names them, runs --results, --xmlresults (--reporttop 50 and 5000),
# --result_file_ini and --result_file_mime with this tree's qv-falnoquist
# and with OTHER_BIN_DIR/qv-falnoquist (for example a build of an earlier
# commit), and prints one line a file and command. Exits 1 when any answer
# differs. Speed work checks its outputs with it before and after.
#
# QV_BUILD_DIR    build folder of this tree (default: build)
# QV_COMPARE_SIZE queries of the varied files (default 3000)
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -ne 1 || ! -x "$1/qv-falnoquist" ]]; then
    echo "usage: scripts/compare_results.sh OTHER_BIN_DIR (a folder holding qv-falnoquist)" >&2
    exit 2
fi
OTHER="$(cd "$1" && pwd)"
BUILD="${QV_BUILD_DIR:-build}"
SIZE="${QV_COMPARE_SIZE:-3000}"

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j 4 --target qv-benchresfile qv-falnoquist >/dev/null
BIN="$(cd "$BUILD/bin" && pwd)"
GEN="$BIN/qv-benchresfile"

DIR="$(mktemp -d /tmp/qvcompare.XXXXXX)"
trap 'rm -rf "$DIR"' EXIT

files=("$DIR/varied_mime.dat" "$DIR/varied_ini.dat" "$DIR/varied_small.dat"
       "$DIR/plain_mime.dat" "$DIR/plain_ini.dat" "$DIR/protein.dat")
"$GEN" varied "${files[0]}" "$SIZE" mime 1
"$GEN" varied "${files[1]}" "$SIZE" ini 2
"$GEN" varied "${files[2]}" 200 mime 3
"$GEN" generate "${files[3]}" 2000 mime
"$GEN" generate "${files[4]}" 2000 ini
"$GEN" protein "${files[5]}" 500 200
mapfile -t tasks < <("$GEN" tree "$DIR/tree" "${files[@]}")

commands=("--results" "--xmlresults --reporttop 50" "--xmlresults --reporttop 5000"
          "--result_file_ini" "--result_file_mime")
status=0
cd "$DIR/tree/bin"
for i in "${!files[@]}"; do
    for command in "${commands[@]}"; do
        # Word splitting of $command is wanted: it holds a command and its options.
        # shellcheck disable=SC2086
        "$BIN/qv-falnoquist" $command --taskID "${tasks[$i]}" >"$DIR/this" 2>&1 || true
        # shellcheck disable=SC2086
        "$OTHER/qv-falnoquist" $command --taskID "${tasks[$i]}" >"$DIR/other" 2>&1 || true
        if cmp -s "$DIR/this" "$DIR/other"; then
            verdict=same
        else
            verdict=DIFFERENT
            status=1
        fi
        printf '%-18s %-30s %s (%s bytes)\n' "$(basename "${files[$i]}")" "$command" "$verdict" \
            "$(stat -c %s "$DIR/this")"
    done
done
exit $status
