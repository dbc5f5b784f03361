#!/usr/bin/env bash
# Checks the parsing pass on generated files whose contents it knows: every
# match line and protein item is found and read as numbers, in either layout,
# with the same totals for the same search in both.
#   check.sh <qv-parsefloor> <qv-benchresfile>
set -euo pipefail
FLOOR="$1"
GEN="$2"
DIR="$(mktemp -d /tmp/qvparsefloor.XXXXXX)"
trap 'rm -rf "$DIR"' EXIT
failed=0

# The value of one count ("matches") in a line of the program's output.
count() {
    sed -n "s/.* $2=\([^ ]*\).*/\1/p" <<<" $1"
}

# expect NAME OUTPUT COUNT=VALUE...
expect() {
    local name="$1" out="$2" pair
    shift 2
    for pair in "$@"; do
        if [[ "$(count "$out" "${pair%%=*}")" != "${pair#*=}" ]]; then
            echo "FAIL $name: expected ${pair}, got: $out"
            failed=1
        fi
    done
}

# The part of the output that does not depend on the layout or the line
# ends.
totals() {
    sed 's/^lines=[0-9]* //; s/ match_bytes=[0-9]*//' <<<"$1"
}

# 300 queries of 10 matches with one protein each: 11 fields a match.
for layout in mime ini; do
    "$GEN" generate "$DIR/plain_$layout.dat" 300 "$layout"
    out=$("$FLOOR" "$DIR/plain_$layout.dat")
    expect "plain $layout" "$out" matches=3000 fields=33000 proteins=3000 unreadable=0
    declare "plain_$layout=$out"
done

# Short peak lists: the counts vary; both layouts must agree.
for layout in mime ini; do
    "$GEN" generate "$DIR/short_$layout.dat" 300 "$layout" short
    declare "short_$layout=$("$FLOOR" "$DIR/short_$layout.dat")"
done
expect "short mime" "$short_mime" unreadable=0
if [[ "$(totals "$short_mime")" != "$(totals "$short_ini")" ]]; then
    echo "FAIL short: the layouts differ: $short_mime / $short_ini"
    failed=1
fi
if [[ "$(totals "$plain_mime")" != "$(totals "$plain_ini")" ]]; then
    echo "FAIL plain: the layouts differ: $plain_mime / $plain_ini"
    failed=1
fi

# A protein report of 50 queries x 40 hits: 4 summary matches of 14 fields
# per hit, and one peptides match of 11 fields with one protein per query.
"$GEN" protein "$DIR/protein.dat" 50 40
expect protein "$("$FLOOR" "$DIR/protein.dat")" matches=210 fields=2790 proteins=50 unreadable=0

# CR LF line ends and keys in capitals read the same as the plain file.
sed 's/$/\r/; s/^q\([0-9]*\)_p/Q\1_P/' "$DIR/plain_ini.dat" >"$DIR/crlf.dat"
if [[ "$(totals "$("$FLOOR" "$DIR/crlf.dat")")" != "$(totals "$plain_ini")" ]]; then
    echo "FAIL crlf: $("$FLOOR" "$DIR/crlf.dat") / $plain_ini"
    failed=1
fi

# An empty file reads as nothing; a missing one is an error.
: >"$DIR/empty.dat"
expect empty "$("$FLOOR" "$DIR/empty.dat")" lines=0 matches=0
if "$FLOOR" "$DIR/missing.dat" >/dev/null 2>&1; then
    echo "FAIL missing: exit status 0"
    failed=1
fi

exit $failed
