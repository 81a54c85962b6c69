#!/usr/bin/env bash
# Copies the built VST3 and LV2 bundles into the user's plug-in folders (~/.vst3, ~/.lv2),
# where Linux hosts look for them, the standalone program into ~/.local/bin and the manual into
# ${XDG_DATA_HOME:-~/.local/share}/Tarnwick Audio/Manuals.
#
#   bash scripts/install-plugins.sh               # install (or replace) this user's copy
#   bash scripts/install-plugins.sh --uninstall   # remove exactly what the install put in place
#
# The uninstall removes the two bundles, the program and the manual, and the maker's manual
# folders when nothing else is left in them. The shared folders ~/.vst3, ~/.lv2 and ~/.local/bin
# stay, as do the user's interface preferences (~/.config/TarnwickAudio/settings.json).
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
    "") MODE=install ;;
    --uninstall) MODE=uninstall ;;
    *) echo "install-plugins.sh: unknown option '$1' (use --uninstall to remove the per-user install)" >&2; exit 2 ;;
esac

BUILD_DIR=${QUILLON_BUILD_DIR:-build}
ARTEFACTS="$BUILD_DIR/source/QuillonVX3_artefacts/Release"

# The manual goes where the menu's "Open Manual..." looks for it: $XDG_DATA_HOME when it is an
# absolute path, else ~/.local/share.
MANUAL="$BUILD_DIR/manual/Quillon VX-3.pdf"
DATA_HOME=${XDG_DATA_HOME:-}
case "$DATA_HOME" in /*) ;; *) DATA_HOME="$HOME/.local/share" ;; esac
MAKER_DIR="$DATA_HOME/Tarnwick Audio"
MANUAL_DIR="$MAKER_DIR/Manuals"

# What the install puts in place, and so all that the uninstall takes away.
VST3_BUNDLE="$HOME/.vst3/QuillonVX3.vst3"
LV2_BUNDLE="$HOME/.lv2/QuillonVX3.lv2"
STANDALONE="$HOME/.local/bin/QuillonVX3"
INSTALLED_MANUAL="$MANUAL_DIR/Quillon VX-3.pdf"

if [ "$MODE" = uninstall ]; then
    for path in "$VST3_BUNDLE" "$LV2_BUNDLE" "$STANDALONE" "$INSTALLED_MANUAL"; do
        if [ -e "$path" ] || [ -L "$path" ]; then
            rm -rf -- "$path"
            echo "removed $path"
        fi
    done
    # The maker's folders go too, but only when nothing else of the user's is left in them.
    rmdir -- "$MANUAL_DIR" 2>/dev/null && echo "removed $MANUAL_DIR" || true
    rmdir -- "$MAKER_DIR" 2>/dev/null && echo "removed $MAKER_DIR" || true
    exit 0
fi

if [ ! -f "$MANUAL" ]; then
    echo "install-plugins.sh: $MANUAL is missing; build it first: bash scripts/build-manual.sh" >&2
    exit 1
fi

install_bundle() {
    local bundle=$1 installed=$2
    mkdir -p "$(dirname "$installed")"
    rm -rf -- "$installed"
    cp -R "$bundle" "$installed"
    echo "installed $installed"
}

install_bundle "$ARTEFACTS/VST3/QuillonVX3.vst3" "$VST3_BUNDLE"
install_bundle "$ARTEFACTS/LV2/QuillonVX3.lv2" "$LV2_BUNDLE"

mkdir -p "$(dirname "$STANDALONE")"
cp "$ARTEFACTS/Standalone/QuillonVX3" "$STANDALONE"
echo "installed $STANDALONE (standalone)"

mkdir -p "$MANUAL_DIR"
cp "$MANUAL" "$INSTALLED_MANUAL"
echo "installed $INSTALLED_MANUAL (manual)"
