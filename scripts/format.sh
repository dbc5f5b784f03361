#!/usr/bin/env bash
# The tree's C++ format is the root .clang-format.
#   scripts/format.sh          rewrites every C++ file of the tree in place
#   scripts/format.sh --check  changes nothing; fails and names each file
#                              that differs (scripts/test.sh runs this)
set -euo pipefail
cd "$(dirname "$0")/.."
fmt="${CLANG_FORMAT:-clang-format}"

list_files() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z -- '*.cpp' '*.h'
    else
        find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0
    fi
}

if ! command -v "$fmt" >/dev/null 2>&1; then
    echo "format: $fmt is not installed (scripts/setup.sh installs it)" >&2
    exit 1
fi

if [ "${1:-}" = "--check" ]; then
    # One file per check, so that each name is printed in one short write.
    differing="$(list_files | xargs -0 -P "$(nproc)" -I{} \
        sh -c '"$0" --dry-run --Werror "$1" >/dev/null 2>&1 || echo "$1"' "$fmt" {} | sort)"
    if [ -n "$differing" ]; then
        printf '%s\n' "$differing" | sed 's/^/format: /; s/$/ differs from .clang-format (scripts\/format.sh rewrites it)/'
        exit 1
    fi
    exit 0
fi

list_files | xargs -0 -n 16 -P "$(nproc)" "$fmt" -i
