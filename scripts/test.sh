#!/usr/bin/env bash
# Builds and runs every test, twice: a normal build and a build with
# AddressSanitizer + UndefinedBehaviorSanitizer. Any failure or sanitizer
# report fails the run, and so does a C++ file that differs from the root
# .clang-format (scripts/format.sh rewrites such files).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

echo "== format"
bash scripts/format.sh --check

JOBS="$(nproc)"
export ASAN_OPTIONS="abort_on_error=0:halt_on_error=1:detect_leaks=${QV_DETECT_LEAKS:-1}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

run_build() {
    local dir="$1"; shift
    cmake -S . -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j "$JOBS"
    (cd "$dir" && ctest -j "$JOBS" --output-on-failure --timeout 600)
}

only="${1:-all}"
if [ "$only" = "all" ] || [ "$only" = "normal" ]; then
    echo "== normal build"
    run_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
if [ "$only" = "all" ] || [ "$only" = "sanitize" ]; then
    echo "== sanitizer build (ASan + UBSan)"
    run_build build-asan -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON
fi
