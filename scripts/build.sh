#!/usr/bin/env bash
# Sets up what the build needs, builds Vandel.vst3 and vandel-render as shipped (release preset),
# installs the bundle into ~/.vst3 and renders the default voice take through it.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
# The release preset keeps the build's own update feed address; the default preset, which the
# tests use, points it at their loopback server.
cmake --preset release
cmake --build build/release --parallel "$(nproc)" --target Vandel_VST3 vandel-render

bundle=$(find build/release/Vandel_artefacts -type d -name Vandel.vst3 | head -n1)
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Vandel.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "[build] installed $HOME/.vst3/Vandel.vst3"

render=build/release/tools/vandel-render
mkdir -p build/demo
"$render" --write-fixture build/demo/voice.wav --seconds 40
"$render" --plugin "$HOME/.vst3/Vandel.vst3" build/demo/voice.wav build/demo/voice-vandel.wav
echo "[build] rendered build/demo/voice-vandel.wav"
