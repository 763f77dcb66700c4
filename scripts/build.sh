#!/usr/bin/env bash
# Sets up a fresh machine, builds Vandel.vst3, installs it into ~/.vst3 and
# renders the default voice take through the installed plug-in.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake --preset default
cmake --build build/default --parallel "$(nproc)"

bundle=$(find build/default/Vandel_artefacts -type d -name Vandel.vst3 | head -n1)
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Vandel.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "[build] installed $HOME/.vst3/Vandel.vst3"

render=build/default/tools/vandel-render
if [ -x "$render" ]; then
    mkdir -p build/demo
    "$render" --write-fixture build/demo/voice.wav --seconds 40
    "$render" --plugin "$HOME/.vst3/Vandel.vst3" build/demo/voice.wav build/demo/voice-vandel.wav
    echo "[build] rendered build/demo/voice-vandel.wav"
fi
