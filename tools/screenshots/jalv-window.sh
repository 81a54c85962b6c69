#!/usr/bin/env bash
# Takes a picture of the LV2 plug-in's window in Debian's jalv, on a private virtual display with
# openbox and a JACK server on the dummy driver:
#   tools/screenshots/jalv-window.sh OUT.png [GUI_SIZE]
# It loads the built bundle only, with a throw-away home folder.
set -euo pipefail
cd "$(dirname "$0")/../.."

OUT=$(realpath -m "$1")
SIZE=${2:-m}
BUILD_DIR=${QUILLON_BUILD_DIR:-build}
LV2_FOLDER=$(realpath "$BUILD_DIR/source/QuillonVX3_artefacts/Release/LV2")

cd tests/desktop
/usr/bin/python3 - "$OUT" "$SIZE" "$LV2_FOLDER" <<'PYTHON'
import sys, time
from desktop_session import Desktop
out, size, folder = sys.argv[1:4]
with Desktop(window_manager=True, jack=True) as desktop:
    _, window = desktop.start_jalv(folder, "https://tarnwickaudio.com/plugins/quillon-vx3", size)
    if window is None:
        sys.exit("jalv-window.sh: jalv opened no window")
    time.sleep(3)
    # With the frame openbox draws around it: the title bar is part of what users see.
    desktop.run(["import", "-frame", "-window", window, out])
print("wrote " + out)
PYTHON
