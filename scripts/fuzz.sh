#!/usr/bin/env bash
# Fuzzes one target of tests/fuzz for a while with libFuzzer:
#     scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
# TARGET is one of config, resfile, security, taskfiles, args. The clang build
# (build-fuzz/, QV_FUZZ=ON) is configured and built when needed; clang is
# installed through "scripts/setup.sh fuzz" when it is missing. New inputs go
# to build-fuzz/corpus/TARGET (the seeds of tests/fuzz/corpus/TARGET are read
# too); a crash leaves its input in build-fuzz/artifacts/TARGET/. Copy an
# input that found a fault, once fixed, into tests/fuzz/corpus/TARGET so that
# every test run replays it.
set -euo pipefail
cd "$(dirname "$0")/.."

targets="config resfile security taskfiles args"
if [ $# -lt 2 ] || ! printf '%s\n' $targets | grep -qx "$1"; then
    echo "usage: scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]" >&2
    echo "targets: $targets" >&2
    exit 2
fi
target="$1"
seconds="$2"
shift 2

if ! command -v clang++ >/dev/null 2>&1; then
    bash scripts/setup.sh fuzz
fi

dir=build-fuzz
if [ ! -f "$dir/CMakeCache.txt" ]; then
    launcher=()
    if command -v ccache >/dev/null 2>&1; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
        -DCMAKE_CXX_COMPILER=clang++ -DQV_FUZZ=ON -DQV_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
fi
cmake --build "$dir" -j "${QV_FUZZ_JOBS:-4}" --target "fuzz_$target"

mkdir -p "$dir/corpus/$target" "$dir/artifacts/$target"
# Absolute paths: the targets work in a scratch tree of their own.
top="$(pwd)"
export ASAN_OPTIONS="abort_on_error=0:halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
exec "$top/$dir/bin/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
    -artifact_prefix="$top/$dir/artifacts/$target/" "$@" "$top/$dir/corpus/$target" "$top/tests/fuzz/corpus/$target"
