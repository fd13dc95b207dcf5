#!/usr/bin/env bash
# The command line in German: with LANG and LC_ALL set to de_DE.UTF-8 (compiled into a
# scratch LOCPATH, so the machine's locales need not hold it), --help and a refused command
# line come in German, with the same options as in English; no display is needed.
#
#   german_command_line_test.sh <Partyforge> <qtpaths>
set -uo pipefail

program=$1
qt_translations=$("$2" --query QT_INSTALL_TRANSLATIONS)
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/partyforge-de.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
if ! localedef -c -i de_DE -f UTF-8 "$scratch/de_DE.UTF-8" >/dev/null 2>&1 ||
    [ ! -d "$scratch/de_DE.UTF-8" ]; then
    echo "FAIL: localedef cannot make de_DE.UTF-8 (Debian: locales; ./scripts/setup.sh)" >&2
    exit 1
fi
in_locale() {
    local locale=$1
    shift
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LANGUAGE -u LC_MESSAGES \
        LOCPATH="$scratch" LANG="$locale" LC_ALL="$locale" "$program" "$@"
}

german=$(in_locale de_DE.UTF-8 --help 2>&1)
status=$?
english=$(in_locale C.UTF-8 --help 2>&1)
echo "LANG=de_DE.UTF-8 partyforge --help ->"
echo "$german"
[ $status -eq 0 ] || fail "--help exited $status in German"
for text in "Bearbeitet die Heldengruppe von Arkhaven" "Zeigt Hilfe zu den Kommandozeilenoptionen an." \
    "Eine Speicherstand-Datei, die beim Start geladen wird." "[Speicherstand]"; do
    grep -qF "$text" <<<"$german" || fail "the German help lacks '$text'"
done
grep -qF "Edits the party of Arkhaven" <<<"$english" || fail "the help in C.UTF-8 is not English: $english"
grep -qF "[state]" <<<"$english" || fail "the help in C.UTF-8 does not name its argument [state]"
# Qt's own words of the help (Usage, Options) where Qt's German is installed.
if [ -f "$qt_translations/qtbase_de.qm" ]; then
    grep -q '^Aufruf: ' <<<"$german" || fail "the German help does not start with 'Aufruf:'"
fi
# The options are the same words in either language.
options() { grep -oE -- '(^| )--?[a-z][a-z-]*' <<<"$1" | tr -d ' ' | sort -u; }
[ "$(options "$german")" = "$(options "$english")" ] ||
    fail "the options differ: $(options "$german" | tr '\n' ' ')/ $(options "$english" | tr '\n' ' ')"

refused=$(in_locale de_DE.UTF-8 one.000 two.000 2>&1 >/dev/null)
status=$?
[ $status -eq 2 ] || fail "two states exited $status, not 2"
grep -qF "Geben Sie höchstens eine Speicherstand-Datei an. Mehr dazu mit --help." <<<"$refused" ||
    fail "two states were refused with: $refused"

[ $failures -eq 0 ] || exit 1
echo "the command line answers in German"
