#!/usr/bin/env bash
# Builds the user manual, "Quillon VX-3.pdf", into the build folder's manual/ sub-folder:
# runs test signals through the built offline renderer to draw the measurement plots, then
# typesets docs/manual/quillon-vx3.html with WeasyPrint, with the editor pictures from docs/.
#
#   bash scripts/build-manual.sh [BUILD_DIR]     # default: $QUILLON_BUILD_DIR, else build
#
# Needs the built quillon-render (scripts/build.sh) and the Debian packages weasyprint,
# python3-numpy and python3-matplotlib (scripts/setup-debian.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${1:-${QUILLON_BUILD_DIR:-build}}
RENDERER="$BUILD_DIR/tools/render/quillon-render"
OUT="$BUILD_DIR/manual"
STAGE="$OUT/source"
PDF="$OUT/Quillon VX-3.pdf"

# Debian's own Python, where python3-numpy and python3-matplotlib live, even when another
# python3 comes first on the PATH.
PYTHON=${PYTHON:-/usr/bin/python3}
[ -x "$PYTHON" ] || PYTHON=python3

if [ ! -x "$RENDERER" ]; then
    echo "build-manual.sh: $RENDERER is missing; build first (bash scripts/build.sh)" >&2
    exit 1
fi
if ! command -v weasyprint > /dev/null; then
    echo "build-manual.sh: weasyprint is missing; run scripts/setup-debian.sh as root" >&2
    exit 1
fi

rm -rf "$STAGE"
mkdir -p "$STAGE/images" "$STAGE/plots"
cp docs/manual/quillon-vx3.html docs/manual/manual.css "$STAGE/"

# The version and build number, as the build wrote them from the project's settings.
source "$BUILD_DIR/version.env"
sed -i "s/@QUILLON_VERSION@/$QUILLON_VERSION/g; s/@QUILLON_BUILD_NUMBER@/$QUILLON_BUILD_NUMBER/g" "$STAGE/quillon-vx3.html"
cp docs/editor-default.png docs/editor-compressing.png docs/editor-about.png docs/editor-xxl.png \
   docs/standalone-window.png "$STAGE/images/"

echo "build-manual.sh: measuring the plots with $RENDERER"
"$PYTHON" docs/manual/make_plots.py "$RENDERER" "$STAGE/plots"

echo "build-manual.sh: typesetting $PDF"
weasyprint "$STAGE/quillon-vx3.html" "$PDF.part"
mv -f "$PDF.part" "$PDF"
echo "build-manual.sh: wrote $PDF ($(du -k "$PDF" | cut -f1) KB)"
