#!/usr/bin/env bash
# Runs every test: the normal build (unit, host, editor and tool tests), the
# hosted editor in a debug build, the unit tests under RealtimeSanitizer and
# ThreadSanitizer, and the state fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
fuzz_seconds="${VANDEL_FUZZ_SECONDS:-60}"

./scripts/setup.sh --tests

cmake --preset default
cmake --build build/default --parallel "$jobs"
ctest --test-dir build/default --output-on-failure

# JUCE's leak detector exists in debug builds only: the bundle's editor, opened and closed through the
# host, must leave no object behind when the bundle unloads.
cmake --preset debug
cmake --build build/debug --parallel "$jobs" --target vandel_host_editor_tests
ctest --test-dir build/debug --output-on-failure -R '^host-editor$'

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
