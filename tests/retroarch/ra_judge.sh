#!/usr/bin/env bash
# Has a real RetroArch, with a real core, load state files and tells for each whether it loaded
# and played on with the work RAM expected: the shared RetroArch scripts (ra_loadcheck.py, which
# starts RetroArch through ra_run.sh in a home of its own) under an Xvfb and in a network of
# the judge's own, so that neither the display nor RetroArch's fixed command port can meet
# another run. Everything it makes lies in a scratch folder that it removes.
#
#   ra_judge.sh SAMPLES CORE.so EXPECTED_RAM.bin STATE...
#
# With RA_JUDGE_NOISY=1 in the environment the ROM is the noisy one (make_test_rom.py --noisy),
# from which the noisy states were made.
# SAMPLES is the folder of the RetroArch scripts (make_test_rom.py, ra_loadcheck.py). Prints
# ra_loadcheck.py's report: for each STATE a line "STATE:", RetroArch's log lines about the
# load, "RAM changed by the load" (or "NOT changed") and the ranges of RAM that differ.
# Exits 0 when every state loaded with the RAM expected, 1 when one did not, 77 (and says why)
# where RetroArch cannot be run here.
set -uo pipefail

skip() {
    echo "SKIP: $*"
    exit 77
}

if [ "${1:-}" != --inside ]; then
    [ $# -ge 4 ] || { echo "usage: ra_judge.sh SAMPLES CORE.so EXPECTED_RAM.bin STATE..." >&2; exit 2; }
    samples=$1 core=$2
    for script in make_test_rom.py ra_loadcheck.py ra_run.sh ra_cmd.py; do
        [ -f "$samples/$script" ] || skip "no RetroArch scripts in $samples (PARTYFORGE_RETROARCH_SAMPLES)"
    done
    [ -f "$core" ] || skip "no core $core (Debian: libretro-bsnes-mercury-performance)"
    for tool in retroarch Xvfb dbus-daemon python3 unshare ip; do
        command -v "$tool" >/dev/null || skip "$tool is missing; ./scripts/setup.sh installs it"
    done
    unshare --user --map-root-user --net true 2>/dev/null ||
        skip "cannot make a network of its own (unshare: user namespaces are off)"
    exec unshare --user --map-root-user --net bash "$0" --inside "$@"
fi
shift
samples=$1 core=$2 expected=$3
shift 3

ip link set lo up || { echo "cannot bring up the loopback of its own network" >&2; exit 1; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/ra-judge.XXXXXX") || exit 1
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

# A display of its own: Xvfb picks a free number and writes it to descriptor 3.
Xvfb -displayfd 3 -nolisten tcp -screen 0 640x480x24 3>"$scratch/display" \
    >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 1 100); do
    [ -s "$scratch/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
done
[ -s "$scratch/display" ] || { echo "Xvfb did not start:" >&2; cat "$scratch/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$scratch/display")

# The ROM the states were made from; its name is the states' own.
noisy=()
[ "${RA_JUDGE_NOISY:-}" = 1 ] && noisy=(--noisy)
python3 "$samples/make_test_rom.py" "${noisy[@]}" "$scratch/pftest.sfc" >/dev/null || exit 1
python3 "$samples/ra_loadcheck.py" --home "$scratch/home" --core "$core" \
    --rom "$scratch/pftest.sfc" --expect "$expected" "$@"
status=$?
[ $status -eq 0 ] || [ ! -f "$scratch/home/ra.log" ] || {
    echo "RetroArch's log:"
    tail -n 40 "$scratch/home/ra.log"
}
exit $status
