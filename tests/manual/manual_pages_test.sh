#!/usr/bin/env bash
# Checks the manual pages as written: groff finds nothing to warn about in them, and the
# editor's page lists in OPTIONS exactly the options and arguments that `partyforge --help`
# prints (which it must print with no window system at all).
#
#   manual_pages_test.sh <Partyforge program> <folder of the manual pages>
set -uo pipefail

program=$1
pages=$2
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
for tool in groff; do
    if ! command -v "$tool" >/dev/null; then
        echo "FAIL: $tool is missing; ./scripts/setup.sh installs it" >&2
        exit 1
    fi
done

for page in "$pages"/*.1; do
    warnings=$(groff -ww -z -man "$page" 2>&1)
    [ -z "$warnings" ] || fail "groff warns about $(basename "$page"): $warnings"
done

# In English, as the page is written, whatever the language of the user running the test.
help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LANGUAGE -u LC_MESSAGES \
    LANG=C.UTF-8 LC_ALL=C.UTF-8 "$program" --help 2>&1)
status=$?
[ $status -eq 0 ] || fail "partyforge --help exited $status: $help"

# The names of one section of the help: "  -h, --help  Text" gives -h and --help, and
# "  state  Text" gives state.
help_names() {
    awk -v section="$1" '
        /^[^ ].*:$/ { inside = ($0 == section); next }
        inside && /^  [^ ]/ {
            sub(/^  /, "")
            sub(/  .*/, "")
            gsub(/,/, "")
            print
        }' <<<"$help" | tr ' ' '\n' | grep -v '^$' | sort -u
}
# The tags of the page's OPTIONS section (the line after each .TP), in plain text.
page_names() {
    awk '
        /^\.SH / { inside = ($2 == "OPTIONS"); next }
        inside && tag { print; tag = 0; next }
        inside && /^\.TP/ { tag = 1 }' "$pages/partyforge.1" |
        sed -E 's/^\.[A-Z]+ //; s/\\-/-/g; s/"[^"]*"/ /g; s/\\f[BIRP]//g' |
        tr ' ' '\n' | grep -v '^$' | sort -u
}

expected=$( (help_names Options: && help_names Arguments:) | sort -u)
# "--" ends the options of every program; the help of Qt's parser does not list it.
documented=$(page_names | grep -vx -- '--')
[ -n "$expected" ] || fail "found no options in the help: $help"
if [ "$expected" != "$documented" ]; then
    fail "partyforge --help and the OPTIONS of partyforge(1) differ:" \
        "$(diff <(echo "$expected") <(echo "$documented") | grep '^[<>]' | tr '\n' ' ')" \
        "(< only in --help, > only in the page)"
fi
grep -q '^\.B \\-\\-$' "$pages/partyforge.1" || fail "partyforge(1) does not explain --"

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "the manual pages render and match --help:" $expected
