#!/usr/bin/env bash
# Reads the program's texts from the sources with lupdate, as `update_translations` does, into
# a copy of each .ts file, and fails when a text is missing from it or left unfinished, or when
# the file still holds a text the sources no longer have: the committed files are complete
# and current.
#
#   translations_complete_test.sh <lupdate> <source root> <lupdate arguments>... -- <ts file>...
set -uo pipefail

lupdate=$1
source_root=$2
shift 2
arguments=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    arguments+=("$1")
    shift
done
shift
[ $# -gt 0 ] || {
    echo "FAIL: no .ts file given" >&2
    exit 1
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/partyforge-ts.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
failures=0
for ts in "$@"; do
    name=$(basename "$ts")
    copy=$scratch/$name
    cp "$ts" "$copy" || exit 1
    (cd "$source_root" && "$lupdate" "${arguments[@]}" -ts "$copy") >"$scratch/lupdate.log" 2>&1 || {
        echo "FAIL: lupdate failed on $name:" >&2
        cat "$scratch/lupdate.log" >&2
        exit 1
    }
    sed -n 's/^ *Found/lupdate found/p' "$scratch/lupdate.log"
    # The source text of every message whose translation carries one of these types, or is
    # empty.
    sources_of() {
        awk -v pattern="$1" '
            /<source>/ { source = $0; sub(/^ *<source>/, "", source); sub(/<\/source>$/, "", source) }
            /<translation/ && $0 ~ pattern { print "    " source }' "$copy"
    }
    unfinished=$(sources_of 'type="unfinished"|<translation></translation>|<translation/>')
    stale=$(sources_of 'type="(vanished|obsolete)"')
    if [ -n "$unfinished" ]; then
        echo "FAIL: $name lacks the translation of:" >&2
        echo "$unfinished" >&2
        failures=$((failures + 1))
    fi
    if [ -n "$stale" ]; then
        echo "FAIL: $name holds texts the program no longer has:" >&2
        echo "$stale" >&2
        failures=$((failures + 1))
    fi
    count=$(grep -c '<message' "$copy")
    [ "$count" -gt 0 ] || {
        echo "FAIL: lupdate found no text in the sources for $name" >&2
        failures=$((failures + 1))
    }
done
if [ $failures -gt 0 ]; then
    echo "Update with \`cmake --build <build> --target update_translations\`, then translate" \
        "the new texts (linguist translations/<file>.ts) and remove their type=\"unfinished\"." >&2
    exit 1
fi
echo "every text of the program's own is translated in:" "$@"
