#!/usr/bin/env bash
# Copies the built VST3 and LV2 bundles into the user's plug-in folders (~/.vst3, ~/.lv2),
# where Linux hosts look for them, the standalone program into ~/.local/bin and the manual into
# ${XDG_DATA_HOME:-~/.local/share}/Tarnwick Audio/Manuals.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${QUILLON_BUILD_DIR:-build}
ARTEFACTS="$BUILD_DIR/source/QuillonVX3_artefacts/Release"

# The manual goes where the menu's "Open Manual..." looks for it: $XDG_DATA_HOME when it is an
# absolute path, else ~/.local/share.
MANUAL="$BUILD_DIR/manual/Quillon VX-3.pdf"
DATA_HOME=${XDG_DATA_HOME:-}
case "$DATA_HOME" in /*) ;; *) DATA_HOME="$HOME/.local/share" ;; esac
MANUAL_DIR="$DATA_HOME/Tarnwick Audio/Manuals"

if [ ! -f "$MANUAL" ]; then
    echo "install-plugins.sh: $MANUAL is missing; build it first: bash scripts/build-manual.sh" >&2
    exit 1
fi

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

mkdir -p "$MANUAL_DIR"
cp "$MANUAL" "$MANUAL_DIR/Quillon VX-3.pdf"
echo "installed $MANUAL_DIR/Quillon VX-3.pdf (manual)"
