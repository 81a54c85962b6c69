"""A private desktop for checking the built plug-in in real Linux hosts.

Starts its own Xvfb (optionally with openbox as the window manager) and, when asked, a JACK
server on the dummy driver, each under a name of its own, so a check never meets the user's
display, JACK server, settings or installed plug-ins. Everything is stopped again on exit.
"""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time

from PIL import Image, ImageChops, ImageFilter, ImageStat

RESOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources")
WINDOW_TITLE = "Quillon VX-3"   # the Standalone's window and jalv's, as hosts show the name


class PrintedLines:
    """A program's output, line by line as it prints it, and its standard input."""

    def __init__(self, desktop, command):
        # A pipe gets a program's output in blocks; stdbuf makes it print each line as a terminal would.
        self.process = desktop.spawn(["stdbuf", "-oL"] + command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True, bufsize=1)
        self.lines = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.rstrip("\n"))

    def send(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()

    def values(self, symbol):
        """Every value printed for a port as "symbol = value", in order."""
        pattern = re.compile(r"^(?:> )?%s = (-?[0-9.]+)" % re.escape(symbol))
        return [float(m.group(1)) for m in map(pattern.match, list(self.lines)) if m]

    def text(self):
        return "\n".join(self.lines)


def wait_for(condition, timeout, interval=0.1):
    """Polls until condition() returns something true; returns it, or None after timeout seconds."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(interval)
    return None


SCREEN_SIZE = (2600, 1400)   # the private X server's one screen


class Desktop:
    def __init__(self, window_manager=True, jack=False):
        self.processes = []
        self.home = tempfile.mkdtemp(prefix="quillon-desktop-")
        self.env = dict(os.environ)
        self.env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                        XDG_DATA_HOME=os.path.join(self.home, ".local", "share"))
        for name in ("LV2_PATH", "VST3_PATH", "XDG_RUNTIME_DIR"):
            self.env.pop(name, None)
        try:
            self._start_display(window_manager)
            if jack:
                self._start_jack()
        except BaseException:
            self.close()
            raise

    # -- set-up ------------------------------------------------------------------------------
    def _start_display(self, window_manager):
        # Xvfb picks a free display itself and says which (-displayfd), so two runs at once
        # never share one.
        read_end, write_end = os.pipe()
        try:
            self.spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % SCREEN_SIZE, "-nolisten", "tcp",
                        "-noreset"], pass_fds=(write_end,))
            os.close(write_end)
            write_end = None
            with os.fdopen(read_end) as announced:
                read_end = None
                number = announced.readline().strip()
        finally:
            for fd in (read_end, write_end):
                if fd is not None:
                    os.close(fd)
        if not number.isdigit():
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        self.env["DISPLAY"] = self.display
        if window_manager:
            self.spawn(["openbox", "--sm-disable"])
            if not wait_for(lambda: self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False)
                            .stdout.find("window id") >= 0, 10):
                raise RuntimeError("openbox did not start")

    def _start_jack(self):
        self.jack_server = "quillon-test-%d" % os.getpid()
        self.env["JACK_DEFAULT_SERVER"] = self.jack_server
        self.env["JACK_NO_AUDIO_RESERVATION"] = "1"
        self.spawn(["jackd", "-n", self.jack_server, "-r", "-d", "dummy", "-r", "48000", "-p", "512"])
        if not wait_for(lambda: self.run(["jack_lsp"], check=False).returncode == 0, 15, 0.3):
            raise RuntimeError("the JACK server did not start")

    # -- processes ---------------------------------------------------------------------------
    def spawn(self, command, **kwargs):
        kwargs.setdefault("stdout", subprocess.DEVNULL)
        kwargs.setdefault("stderr", subprocess.DEVNULL)
        process = subprocess.Popen(command, env=self.env, start_new_session=True, **kwargs)
        self.processes.append(process)
        return process

    def run(self, command, check=True, timeout=30):
        return subprocess.run(command, env=self.env, check=check, timeout=timeout,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def jack_ports(self):
        return self.run(["jack_lsp"], check=False).stdout.splitlines()

    def feed_clicks(self, client):
        """Loud clicks from a metronome client (jack_metro) into the client's in_l and in_r;
        whether they are connected."""
        if not wait_for(lambda: client + ":in_l" in self.jack_ports(), 20):
            return False
        self.spawn(["jack_metro", "-n", "clicks", "-b", "240", "-f", "120", "-A", "0.9", "-D", "150"])
        if not wait_for(lambda: [p for p in self.jack_ports() if p.startswith("clicks:")], 10):
            return False
        source = [p for p in self.jack_ports() if p.startswith("clicks:")][0]
        return all(self.run(["jack_connect", source, client + ":" + side], check=False).returncode == 0
                   for side in ("in_l", "in_r"))

    def stop(self, process):
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGTERM)
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait(5)

    def close(self):
        for process in reversed(self.processes):
            try:
                self.stop(process)
            except (ProcessLookupError, PermissionError):
                pass
        self.processes = []
        shutil.rmtree(self.home, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # -- the plug-in's own settings ----------------------------------------------------------
    def write_settings(self, text):
        folder = os.path.join(self.home, ".config", "TarnwickAudio")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "settings.json"), "w") as f:
            f.write(text)

    # -- the plug-in in its hosts ------------------------------------------------------------
    def start_standalone(self, program, gui_size="m", timeout=20):
        """Starts the Standalone at a GUI size; (process, window), the window None if none
        showed within timeout seconds."""
        self.write_settings('{"gui_size": "%s"}' % gui_size)
        process = self.spawn([program])
        return process, self.find_window(WINDOW_TITLE, timeout)

    def start_jalv(self, lv2_folder, uri, gui_size="m", options=()):
        """Starts jalv.gtk3 on the bundle in lv2_folder alone, at a GUI size, with any further
        options; (its printed lines, window)."""
        self.write_settings('{"gui_size": "%s"}' % gui_size)
        self.env["LV2_PATH"] = lv2_folder
        printed = PrintedLines(self, ["jalv.gtk3"] + list(options) + [uri])
        return printed, self.find_window(WINDOW_TITLE, timeout=30)

    # -- windows -----------------------------------------------------------------------------
    def find_windows(self, name=None, pid=None):
        """The visible windows whose title is exactly name and that belong to the process pid,
        each where given, in the order xdotool lists them, which is not their age."""
        command = (["xdotool", "search", "--onlyvisible"] + (["--pid", str(pid)] if pid else [])
                   + (["--name", "^%s$" % name] if name is not None else []))
        return self.run(command, check=False).stdout.split()

    def find_window(self, name, timeout=20):
        """A visible window whose title is exactly name, once there is one."""
        return wait_for(lambda: (self.find_windows(name) or [None])[-1], timeout, 0.2)

    def geometry(self, window):
        """(x, y, width, height) of a window's client area in root coordinates. xwininfo's
        absolute corner is exact under a window manager; xdotool's is off by the frame for
        some toolkits' windows."""
        values = {}
        for line in self.run(["xwininfo", "-id", window]).stdout.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return tuple(int(values[key]) for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))

    def screenshot(self, window=None):
        path = os.path.join(self.home, "shot.png")
        self.run(["import", "-window", window or "root", path])
        return Image.open(path).convert("RGB")

    def click(self, x, y, button=1):
        self.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", str(button)])

    def drag(self, start, end, steps=20):
        """Presses the left button at start, moves to end in steps, releases it there."""
        self.run(["xdotool", "mousemove", "--sync", str(start[0]), str(start[1]), "mousedown", "1"])
        for k in range(1, steps + 1):
            self.run(["xdotool", "mousemove", "--sync", str(start[0] + (end[0] - start[0]) * k // steps),
                      str(start[1] + (end[1] - start[1]) * k // steps)])
        self.run(["xdotool", "mouseup", "1"])

    def keys(self, *names):
        for name in names:
            self.run(["xdotool", "key", "--clearmodifiers", name])
            time.sleep(0.25)


def panel_background(scale):
    """The panel's background picture as drawn at the given interface scale (stored at 2x)."""
    picture = Image.open(os.path.join(RESOURCES, "images", "Background.png")).convert("RGB")
    width, height = picture.size
    size = (round(width / 2 * scale), round(height / 2 * scale))
    return picture.resize(size, Image.LANCZOS)


def difference(a, b):
    """Mean absolute difference of two equally sized pictures, 0 to 255."""
    return sum(ImageStat.Stat(ImageChops.difference(a, b)).mean) / 3.0


# The panel's menu, as the keyboard walks it: rows below the top that take focus, and the
# GUI Size sub-menu's choices top to bottom with their scales.
MAIN_MENU_ROWS = {"GUI Size": 2, "About...": 5, "Plugin/DAW Info...": 6}
GUI_SIZES = {"xs": 0.8, "s": 0.9, "m": 1.0, "l": 1.1, "xl": 1.5, "xxl": 2.0}


def parking_place(window, gear):
    """Where the pointer waits while the menu is open: the middle of the panel's empty bottom
    bar, at the gear's height, away from the pop-up, which opens beside the gear on whichever
    side has room. A pointer left over the menu would highlight the item under it and spoil the
    keyboard walk. window is the (x, y, width, height) of the window the panel fills."""
    return window[0] + window[2] // 2, gear[1]


def choose_from_menu(desktop, window, gear, item, size=None):
    """Opens the panel's menu with a click on the gear (root coordinates) and picks the item
    with the keyboard; for "GUI Size", the given size from its sub-menu."""
    park = parking_place(window, gear)
    desktop.run(["xdotool", "mousemove", "--sync", str(gear[0]), str(gear[1]), "click", "1",
                 "mousemove", str(park[0]), str(park[1])])
    time.sleep(1.0)   # the pop-up takes the keys once it is mapped
    desktop.keys(*["Down"] * (MAIN_MENU_ROWS[item] + 1))
    if size is not None:
        desktop.keys("Right", *["Down"] * list(GUI_SIZES).index(size))
    desktop.keys("Return")


# The panel's own geometry, in its unscaled coordinates.
PANEL_BAR_HEIGHT = 29                       # the bottom bar below the background picture
SETTINGS_BUTTON_FROM_BOTTOM_RIGHT = (35, 15)  # the gear's centre, from the panel's bottom-right corner


def panel_size(scale):
    background = panel_background(scale)
    return background.width, background.height + round(PANEL_BAR_HEIGHT * scale)


def edges(picture):
    return picture.convert("L").filter(ImageFilter.FIND_EDGES)


# The panel's edges where it belongs differ from the picture's by resampling only: about 7 at
# 100 %, 13 at 80 % where edges fall between pixels; one row off they score 16 to 18 or more.
PANEL_MATCH_LIMIT = 16.0


def find_panel(shot, scale, rows=range(0, 120), columns=range(0, 4)):
    """Where the panel's background picture sits in a window picture: (x, y, score) of the best
    match over the given offsets. The score compares edges, not levels: the panel's smooth
    shading matches almost as well one row off, its edges do not."""
    background = edges(panel_background(scale))
    shot = edges(shot)
    best = None
    for y in rows:
        if y + background.height > shot.height:
            break
        for x in columns:
            if x + background.width > shot.width:
                break
            crop = shot.crop((x, y, x + background.width, y + background.height))
            score = ImageStat.Stat(ImageChops.difference(crop, background)).mean[0]
            if best is None or score < best[2]:
                best = (x, y, score)
    return best or (0, 0, float("inf"))
