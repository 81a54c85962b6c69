#!/usr/bin/env bash
# Copies the built VST3 and LV2 bundles into the user's plug-in folders (~/.vst3, ~/.lv2),
# where Linux hosts look for them, and the standalone program into ~/.local/bin.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${QUILLON_BUILD_DIR:-build}
ARTEFACTS="$BUILD_DIR/source/QuillonVX3_artefacts/Release"

install_bundle() {
    local bundle=$1 destination=$2
    mkdir -p "$destination"
    rm -rf "$destination/$(basename "$bundle")"
    cp -R "$bundle" "$destination/"
    echo "installed $destination/$(basename "$bundle")"
}

install_bundle "$ARTEFACTS/VST3/QuillonVX3.vst3" "$HOME/.vst3"
install_bundle "$ARTEFACTS/LV2/QuillonVX3.lv2" "$HOME/.lv2"

mkdir -p "$HOME/.local/bin"
cp "$ARTEFACTS/Standalone/QuillonVX3" "$HOME/.local/bin/QuillonVX3"
echo "installed $HOME/.local/bin/QuillonVX3 (standalone)"
