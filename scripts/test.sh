#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: first the normal build,
# then the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer together
# with short runs of the fuzz targets.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

./scripts/setup.sh

# Every tracked C++ file is formatted as .clang-format says; fix one with clang-format-14 -i.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run -Werror
# Each library includes only the headers of the libraries it may use.
./scripts/check_includes.sh

jobs=$(nproc)

# Both builds fail on any warning of the compilers they are made with.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARTYFORGE_WERROR=ON
cmake --build build -j "$jobs"
# The package test unpacks the Debian package that this makes.
cmake --build build --target package
# The long runs are labelled, so that `ctest -LE soak` leaves them out; here they run too.
ctest --test-dir build -N -L soak | grep -q 'Total Tests: [1-9]' ||
    { echo "test: no test is labelled soak" >&2; exit 1; }
ctest --test-dir build --output-on-failure -j "$jobs"

CC=clang-14 CXX=clang++-14 cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPARTYFORGE_SANITIZE=ON -DPARTYFORGE_FUZZ=ON -DPARTYFORGE_WERROR=ON
cmake --build build-sanitize -j "$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
