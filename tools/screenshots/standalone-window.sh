#!/usr/bin/env bash
# Takes a picture of the Standalone program's real window on a virtual display:
#   tools/screenshots/standalone-window.sh OUT.png [GUI_SIZE]
# It runs with a throw-away home folder, so the user's own settings are neither read nor changed.
set -euo pipefail
cd "$(dirname "$0")/../.."

OUT=$1
SIZE=${2:-m}
BUILD_DIR=${QUILLON_BUILD_DIR:-build}
PROGRAM="$BUILD_DIR/source/QuillonVX3_artefacts/Release/Standalone/QuillonVX3"

unset DISPLAY
source scripts/virtual-display.sh

HOME=$(mktemp -d)
export HOME
mkdir -p "$HOME/.config/TarnwickAudio"
echo "{\"gui_size\": \"$SIZE\"}" > "$HOME/.config/TarnwickAudio/settings.json"

"$PROGRAM" >/dev/null 2>&1 &
PROGRAM_PID=$!
sleep 4
import -window root "$OUT"
kill "$PROGRAM_PID"
rm -rf "$HOME"
# The desktop is black around the window: keep the window only.
convert "$OUT" -trim +repage "$OUT"
echo "wrote $OUT"
