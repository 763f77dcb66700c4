#!/usr/bin/env bash
# scripts/setup.sh with npm's registry at a loopback port where nothing listens: the font step must
# stop non-zero, its last line naming the step and npm's own reason. The packages are in place on a
# machine that built the tests, and the cache's JUCE is marked fetched, so only the fonts are tried.
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/cache/juce"
echo "9.0" > "$work/cache/juce/.complete"

port=""
for candidate in 9 1 47 2039 49151; do
    if ! (exec 3<> "/dev/tcp/127.0.0.1/$candidate") 2> /dev/null; then
        port=$candidate
        break
    fi
done
[ -n "$port" ] || { echo "no closed loopback port found"; exit 1; }

status=0
VANDEL_CACHE="$work/cache" npm_config_registry="http://127.0.0.1:$port/" \
    npm_config_cache="$work/npm-cache" npm_config_fetch_retries=0 \
    "$repo/scripts/setup.sh" > "$work/out" 2>&1 || status=$?
cat "$work/out"

last=$(tail -n1 "$work/out")
expected="[setup] failed: fetching @expo-google-fonts/readex-pro@0.4.1 with npm: "
if [ "$status" -eq 0 ]; then
    echo "FAIL: setup.sh exited 0"
    exit 1
fi
case "$last" in
    "$expected"*"ECONNREFUSED 127.0.0.1:$port"*) ;;
    *) echo "FAIL: the last line does not name the font step and npm's reason: $last"; exit 1 ;;
esac
echo "PASS: exit $status, $last"
