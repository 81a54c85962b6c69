#!/usr/bin/env bash
# Builds the Debian package, installs it system-wide with apt-get and checks it as a user would
# meet it, then purges it again. Runs as root (CI runs it after the main suite). Whatever
# happens, the machine is left without the package.
#
# With the package installed and an empty home folder:
#   - lv2ls lists the plug-in from /usr/lib/lv2; JUCE's own VST3 hosting loads
#     /usr/lib/vst3/QuillonVX3.vst3 and processes audio;
#   - quillon-render --list-presets runs from /usr/bin; the Standalone opens its window on a
#     virtual display; the desktop entry and the AppStream metadata validate, the doc-base entry
#     names the manual, and lintian finds no errors and no missing hardening;
#   - the host tests still load the build under test, not the system-wide copy.
# After apt-get purge, none of the files dpkg -L listed is left.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

BUILD_DIR=${QUILLON_BUILD_DIR:-build}
PACKAGE=quillon-vx3
URI="https://tarnwickaudio.com/plugins/quillon-vx3"
package_state() { dpkg-query -W -f='${db:Status-Status}' "$PACKAGE" 2>/dev/null || echo not-installed; }

if [ "$(id -u)" != 0 ]; then
    echo "test-package.sh: installs a package system-wide; run it as root" >&2
    exit 1
fi

if [ "$(package_state)" != not-installed ]; then
    echo "test-package.sh: $PACKAGE is already on this machine ($(package_state)); remove it first (apt-get purge $PACKAGE)" >&2
    exit 1
fi

# The host checks need a display; a private one if there is none. Its own clean-up joins ours.
source scripts/virtual-display.sh

EMPTY_HOME=$(mktemp -d)
WORK=$(mktemp -d)
LISTED="$WORK/listed"
# apt waits for a dpkg lock another job holds, rather than failing at once.
APT=(apt-get -y -qq -o DPkg::Lock::Timeout=600)

cleanup() {
    local status=$?
    export DEBIAN_FRONTEND=noninteractive
    # Any state dpkg knows of (unpacked, half-installed, config files) is purged.
    if [ "$(package_state)" != not-installed ]; then
        "${APT[@]}" purge "$PACKAGE" > /dev/null || dpkg --purge "$PACKAGE" || true
    fi
    rm -rf "$EMPTY_HOME" "$WORK"
    if [ -n "${QUILLON_XVFB_PID:-}" ]; then kill "$QUILLON_XVFB_PID" 2>/dev/null || true; fi
    if [ "$(package_state)" != not-installed ]; then
        echo "FAILED: $PACKAGE is still on this machine ($(package_state)); remove it with: apt-get purge $PACKAGE" >&2
        exit 1
    fi
    exit "$status"
}
trap cleanup EXIT

step() { echo "== $*"; }
fail() { echo "FAILED: $*" >&2; exit 1; }

step "build the package"
bash scripts/build-package.sh
source "$BUILD_DIR/version.env"
[ "$QUILLON_PACKAGE_NAME" = "$PACKAGE" ] || fail "the build names the package $QUILLON_PACKAGE_NAME, not $PACKAGE"
DEB="$ROOT/$BUILD_DIR/${PACKAGE}_${QUILLON_VERSION}_$(dpkg --print-architecture).deb"
[ -f "$DEB" ] || fail "the package $DEB was not written"

step "lintian"
lintian_status=0
lintian --fail-on error --display-info "$DEB" > "$WORK/lintian.log" 2>&1 || lintian_status=$?
grep -v '^running with root privileges' "$WORK/lintian.log" || true
[ "$lintian_status" = 0 ] || fail "lintian reports errors"
# Built with Debian's hardening flags, and the manual registered with doc-base.
for tag in hardening-no-bindnow hardening-no-fortify-functions hardening-no-relro possible-documentation-but-no-doc-base-registration \
           doc-base-file-references-missing-file; do
    if grep -q " $tag" "$WORK/lintian.log"; then fail "lintian reports $tag"; fi
done

step "apt-get install $DEB"
# Only what it depends on: everything it recommends is already there or left out, so purging
# it leaves the machine as it was.
DEBIAN_FRONTEND=noninteractive "${APT[@]}" install --no-install-recommends "$DEB" > /dev/null
dpkg -L "$PACKAGE" > "$LISTED"

# As a user with nothing in their home folder and no plug-in path of their own.
as_user() { env -u LV2_PATH -u VST3_PATH -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$EMPTY_HOME" "$@"; }

step "lv2ls finds the plug-in in /usr/lib/lv2"
grep -qx "$URI" <<< "$(as_user lv2ls)" || fail "lv2ls does not list $URI"
grep -q "file:///usr/lib/lv2/QuillonVX3.lv2/" <<< "$(as_user lv2info "$URI")" || fail "lv2info does not place $URI in /usr/lib/lv2"

step "JUCE's VST3 hosting loads /usr/lib/vst3/QuillonVX3.vst3"
HOST_TESTS="$BUILD_DIR/tests/quillon_host_tests_artefacts/Release/quillon_host_tests"
as_user QUILLON_INSTALLED_VST3=/usr/lib/vst3/QuillonVX3.vst3 "$HOST_TESTS" --gtest_filter='InstalledPackage.*' \
    > "$WORK/vst3.log" 2>&1 || { cat "$WORK/vst3.log"; fail "the installed VST3 did not load or process"; }
grep -q '\[  PASSED  \] 1 test' "$WORK/vst3.log" || { cat "$WORK/vst3.log"; fail "the installed VST3 check did not run"; }

step "the host tests still load the build under test beside the system-wide copy"
# Only the checks of which library a host runs: this step is about the installed copy.
as_user "$HOST_TESTS" --gtest_filter='Formats/PluginInHost.RunsTheLibraryOfTheBuildUnderTest/*:Lv2Session.TheLilvHostRunsTheBuiltBundleNotAnInstalledCopy' \
    > "$WORK/beside.log" 2>&1 || { cat "$WORK/beside.log"; fail "a host test loaded the system-wide copy or failed beside it"; }

step "quillon-render --list-presets from /usr/bin"
[ "$(command -v quillon-render)" = /usr/bin/quillon-render ] || fail "quillon-render is not /usr/bin/quillon-render"
grep -qx "Smashed" <<< "$(as_user quillon-render --list-presets)" || fail "quillon-render --list-presets"

step "the Standalone opens its window, started by its desktop entry's command"
ENTRY=/usr/share/applications/com.tarnwickaudio.QuillonVX3.desktop
EXEC=$(sed -n 's/^Exec=//p' "$ENTRY")
[ "$(command -v "$EXEC")" = /usr/bin/QuillonVX3 ] || fail "$ENTRY runs '$EXEC', not /usr/bin/QuillonVX3"
(cd tests/desktop && as_user /usr/bin/python3 - "$EXEC" <<'PYTHON') || fail "the Standalone showed no window"
import sys
from desktop_session import Desktop
with Desktop(window_manager=False) as desktop:
    program, window = desktop.start_standalone(sys.argv[1], timeout=30)
    sys.exit(0 if window is not None and program.poll() is None else 1)
PYTHON

step "desktop entry, AppStream metadata, doc-base entry and manual pages"
desktop-file-validate "$ENTRY" || fail "desktop-file-validate"
METAINFO=/usr/share/metainfo/com.tarnwickaudio.QuillonVX3.metainfo.xml
appstreamcli validate --no-net "$METAINFO" || fail "appstreamcli validate $METAINFO"
grep -q "<launchable type=\"desktop-id\">$(basename "$ENTRY")</launchable>" "$METAINFO" \
    || fail "$METAINFO does not launch $(basename "$ENTRY")"
DOC_BASE=/usr/share/doc-base/$PACKAGE
manual_pattern=$(sed -n 's/^Files: //p' "$DOC_BASE")
# shellcheck disable=SC2086 # the entry's file is a pattern, as doc-base reads it
[ "$(echo $manual_pattern)" = "/usr/share/doc/$PACKAGE/Quillon VX-3.pdf" ] || fail "$DOC_BASE does not name the manual"
for page in QuillonVX3 quillon-render; do
    problems=$(man --warnings -E UTF-8 -l -Tutf8 -Z "/usr/share/man/man1/$page.1.gz" 2>&1 > /dev/null) \
        || fail "man cannot format $page.1: $problems"
    if [ -n "$problems" ]; then fail "man reports problems with $page.1: $problems"; fi
done
[ -f "/usr/share/doc/$PACKAGE/Quillon VX-3.pdf" ] || fail "the manual is not in /usr/share/doc/$PACKAGE"

step "apt-get purge leaves nothing of what dpkg listed"
DEBIAN_FRONTEND=noninteractive "${APT[@]}" purge "$PACKAGE" > /dev/null
left=()
while IFS= read -r path; do
    if [ -d "$path" ] && [ ! -L "$path" ]; then continue; fi   # folders other packages share stay
    if [ -e "$path" ] || [ -L "$path" ]; then left+=("$path"); fi
done < "$LISTED"
for folder in /usr/lib/vst3/QuillonVX3.vst3 /usr/lib/lv2/QuillonVX3.lv2 "/usr/share/doc/$PACKAGE"; do
    if [ -e "$folder" ]; then left+=("$folder"); fi
done
[ ${#left[@]} -eq 0 ] || fail "left after purge: ${left[*]}"

echo "== the package installs, works and goes again cleanly"
