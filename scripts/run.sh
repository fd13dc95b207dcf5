#!/usr/bin/env bash
# The run command: installs what is missing, builds both programs and the demo state, and
# starts Partyforge with its open dialog in a folder that holds a fresh copy of the demo.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$PWD
build=build

./scripts/setup.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target Partyforge Packrelay partyforge_demo_state

# A fresh copy for every run: a load rewrites the state it opens, and the build's copy and
# the repository stay as they are. The folder is not the program directory, where the
# converter keeps its work files.
demo="$build/demo-run"
rm -rf "$demo"
mkdir -p "$demo"
cp "$build/demo/Arkhaven.000" "$demo/"

# Started without a state, so the open dialog shows the demo: it starts in the current directory.
cd "$demo"
exec "$root/$build/bin/Partyforge"
