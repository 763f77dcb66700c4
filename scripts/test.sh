#!/usr/bin/env bash
# Runs every test: the normal build (unit, host and tool tests), the unit
# tests under RealtimeSanitizer and ThreadSanitizer, and the state fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
fuzz_seconds="${VANDEL_FUZZ_SECONDS:-60}"

./scripts/setup.sh

cmake --preset default
cmake --build build/default --parallel "$jobs"
ctest --test-dir build/default --output-on-failure

for preset in rtsan tsan; do
    cmake --preset "$preset"
    cmake --build "build/$preset" --parallel "$jobs" --target vandel_tests
    ctest --test-dir "build/$preset" --output-on-failure
done

if [ -x tests/fuzz/run-fuzzer.sh ]; then
    cmake --preset fuzz
    tests/fuzz/run-fuzzer.sh build/fuzz "$fuzz_seconds"
fi

echo "[test] all tests passed"
