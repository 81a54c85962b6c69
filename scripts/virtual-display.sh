# Sourced by the test scripts: the editor tests and the plug-ins' windows need an X display.
# Without one (a server, CI), a private Xvfb is started and stopped again when the script ends.
if [ -z "${DISPLAY:-}" ]; then
    for number in $(seq 90 120); do
        [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] || break
    done
    Xvfb ":$number" -screen 0 2400x1200x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    QUILLON_XVFB_PID=$!
    trap 'kill "$QUILLON_XVFB_PID" 2>/dev/null || true' EXIT
    export DISPLAY=":$number"
    for _ in $(seq 50); do
        [ -e "/tmp/.X11-unix/X$number" ] && break
        sleep 0.1
    done
    # A bare Xvfb lacks the desktop atoms a window manager creates, and JUCE sets window
    # properties with them unchecked (a pop-up menu would end the program): create them.
    python3 - <<'PYTHON'
import ctypes
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
display = x11.XOpenDisplay(None)
for name in ("WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW WM_CHANGE_STATE WM_STATE _NET_WM_PING "
             "_NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO _NET_WM_STATE "
             "_NET_WM_STATE_HIDDEN _NET_WM_STATE_ABOVE _NET_WM_STATE_SKIP_TASKBAR _NET_WM_STATE_FULLSCREEN "
             "_NET_WM_STATE_MAXIMIZED_HORZ _NET_WM_STATE_MAXIMIZED_VERT _NET_WM_ALLOWED_ACTIONS "
             "_NET_WM_ACTION_CLOSE _NET_WM_ACTION_MINIMIZE _NET_WM_ACTION_RESIZE _NET_WM_ACTION_FULLSCREEN "
             "_NET_WM_PID _NET_WM_ICON _NET_WM_USER_TIME _NET_ACTIVE_WINDOW _MOTIF_WM_HINTS").split():
    x11.XInternAtom(display, name.encode(), 0)
x11.XCloseDisplay(ctypes.c_void_p(display))
PYTHON
fi
