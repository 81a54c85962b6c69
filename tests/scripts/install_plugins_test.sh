#!/usr/bin/env bash
# scripts/install-plugins.sh into a throw-away home folder that already holds other plug-ins, a
# settings file and a second manual, then --uninstall: it must take away exactly what it put in
# place and leave everything else as it was.
#   install_plugins_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
SOURCE_DIR=$1
BUILD_DIR=$(realpath "$2")

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export HOME="$WORK/home"
unset XDG_DATA_HOME
fail() { echo "FAILED: $*" >&2; exit 1; }

# A build folder with the real bundles and a stand-in manual, so the check needs no typesetting.
mkdir -p "$WORK/build/manual"
ln -s "$BUILD_DIR/source" "$WORK/build/source"
printf '%%PDF-1.4\n' > "$WORK/build/manual/Quillon VX-3.pdf"

# What the user had before: other plug-ins, their preferences, another manual of the maker.
mkdir -p "$HOME/.vst3/Other.vst3" "$HOME/.lv2/Other.lv2" "$HOME/.local/bin" \
         "$HOME/.config/TarnwickAudio" "$HOME/.local/share/Tarnwick Audio/Manuals"
echo other > "$HOME/.local/bin/other-tool"
echo '{"gui_size": "xl"}' > "$HOME/.config/TarnwickAudio/settings.json"
echo other > "$HOME/.local/share/Tarnwick Audio/Manuals/Other.pdf"
(cd "$HOME" && find . | sort) > "$WORK/before"

QUILLON_BUILD_DIR="$WORK/build" bash "$SOURCE_DIR/scripts/install-plugins.sh" > /dev/null
for path in .vst3/QuillonVX3.vst3/Contents/x86_64-linux/QuillonVX3.so .lv2/QuillonVX3.lv2/manifest.ttl \
            .local/bin/QuillonVX3 ".local/share/Tarnwick Audio/Manuals/Quillon VX-3.pdf"; do
    [ -e "$HOME/$path" ] || fail "the install did not put $path in place"
done

QUILLON_BUILD_DIR="$WORK/build" bash "$SOURCE_DIR/scripts/install-plugins.sh" --uninstall > /dev/null
(cd "$HOME" && find . | sort) > "$WORK/after"
diff -u "$WORK/before" "$WORK/after" || fail "the uninstall did not restore the home folder exactly"

# Alone in the maker's folder, the manual takes its folders with it; a second uninstall is harmless.
rm "$HOME/.local/share/Tarnwick Audio/Manuals/Other.pdf"
QUILLON_BUILD_DIR="$WORK/build" bash "$SOURCE_DIR/scripts/install-plugins.sh" > /dev/null
QUILLON_BUILD_DIR="$WORK/build" bash "$SOURCE_DIR/scripts/install-plugins.sh" --uninstall > /dev/null
QUILLON_BUILD_DIR="$WORK/build" bash "$SOURCE_DIR/scripts/install-plugins.sh" --uninstall > /dev/null
[ ! -e "$HOME/.local/share/Tarnwick Audio" ] || fail "the maker's empty folder was left"
[ -f "$HOME/.config/TarnwickAudio/settings.json" ] || fail "the user's settings went"

# An unknown option is refused without touching anything.
if QUILLON_BUILD_DIR="$WORK/build" bash "$SOURCE_DIR/scripts/install-plugins.sh" --remove 2> "$WORK/error"; then
    fail "an unknown option was accepted"
fi
grep -q "unknown option" "$WORK/error" || fail "no message for an unknown option"
echo "install and uninstall touch only their own files"
