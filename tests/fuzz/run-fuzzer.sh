#!/usr/bin/env bash
# Builds and runs the saved-state fuzzer: every seed once at full length, then
# SECONDS of fuzzing. Fails on any crash, leak or sanitizer report.
# Usage: tests/fuzz/run-fuzzer.sh BUILD_DIR SECONDS   (BUILD_DIR configured with the fuzz preset)
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_DIR SECONDS" >&2
    exit 2
fi

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
seconds="$2"
jobs="${VANDEL_JOBS:-$(nproc)}"

cmake --build "$build" --parallel "$jobs" --target vandel_state_fuzzer vandel_state_seeds

fuzzer="$build/tests/fuzz/vandel_state_fuzzer"
seeds="$build/state-seeds"
corpus="$build/state-corpus"
artifacts="$build/state-artifacts"

rm -rf "$seeds"
"$build/tests/fuzz/vandel_state_seeds" "$seeds"
mkdir -p "$corpus" "$artifacts"

if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ]; then
    for symbolizer in llvm-symbolizer-22 llvm-symbolizer; do
        if command -v "$symbolizer" > /dev/null; then
            export ASAN_SYMBOLIZER_PATH="$(command -v "$symbolizer")"
            break
        fi
    done
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:strict_string_checks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

# libFuzzer's status tells crashes, leaks and timeouts; the log is also searched
# for reports that a sanitizer printed without stopping the run.
check ()
{
    local status="$1" log="$2"

    if [ "$status" -ne 0 ] || grep -qE "ERROR: [A-Za-z]+Sanitizer|runtime error:|==state fuzzer==" "$log"; then
        grep -E "^Running: " "$log" | tail -n 1 >&2 || true
        grep -vE "^(Running: |Executed )" "$log" | tail -n 60 >&2
        echo "[fuzz] FAILED (status $status); log: $log, inputs: $artifacts" >&2
        exit 1
    fi
}

# Named files run whole, so the seeds beyond -max_len are tried too.
status=0
"$fuzzer" -detect_leaks=1 -timeout=60 -rss_limit_mb=4096 -artifact_prefix="$artifacts/" \
    "$seeds"/* > "$build/state-seeds.log" 2>&1 || status=$?
check "$status" "$build/state-seeds.log"
echo "[fuzz] $(ls "$seeds" | wc -l) seeds ran clean"

status=0
"$fuzzer" -max_total_time="$seconds" -dict="$here/state.dict" -max_len=65536 -detect_leaks=1 \
    -timeout=60 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$corpus" "$seeds" > "$build/state-fuzzer.log" 2>&1 || status=$?
check "$status" "$build/state-fuzzer.log"
grep -E "^(Done|stat::)" "$build/state-fuzzer.log" || true
grep -E "^#[0-9]+" "$build/state-fuzzer.log" | tail -n 1
echo "[fuzz] $seconds s of fuzzing ran clean"
