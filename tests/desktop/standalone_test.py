"""The built Standalone program on a private X server: its start without a display, the panel's
place below the program's banner at every start size and after a size change from the menu,
and the window drawn again after a menu and a dialog close, without moving the pointer."""
import os
import subprocess
import sys
import tempfile
import time
import unittest

from desktop_session import (GUI_SIZES, PANEL_MATCH_LIMIT, SCREEN_SIZE, SETTINGS_BUTTON_FROM_BOTTOM_RIGHT, WINDOW_TITLE,
                             Desktop,
                             choose_from_menu, difference, find_panel, panel_size, parking_place, wait_for)

PROGRAM = os.environ["QUILLON_STANDALONE"]
BANNER_COLOURS = {(250, 250, 210), (184, 134, 11)}   # JUCE's feedback warning and its edge


def banner_bottom(shot):
    """The first row below the Standalone's banner, read down a column left of its button."""
    column = shot.width // 3
    rows = [y for y in range(min(shot.height, 150)) if shot.getpixel((column, y)) in BANNER_COLOURS]
    return rows[-1] + 1 if rows else None


class StandaloneWindow:
    """The program started on a desktop with a settings file, and its window."""

    def __init__(self, desktop, gui_size):
        self.desktop = desktop
        self.process, self.window = desktop.start_standalone(PROGRAM, gui_size)
        if self.window is None:
            raise AssertionError("the Standalone window did not appear")
        time.sleep(2)   # the first paint and the audio device

    def shot(self):
        return self.desktop.screenshot(self.window)

    def steady_shot(self, timeout=10):
        """The window once two looks half a second apart agree: a window still settling after
        its start (first paint, audio device, banner) on a busy machine must not become the
        picture a later look is compared with."""
        looks = [self.shot()]

        def settled():
            time.sleep(0.5)
            looks.append(self.shot())
            return looks[-1].size == looks[-2].size and difference(looks[-1], looks[-2]) < 0.05
        wait_for(settled, timeout, 0)
        return looks[-1]

    def panel_placement(self, scale):
        """(banner bottom, panel top, match score, empty rows below the panel)."""
        shot = self.shot()
        bottom = banner_bottom(shot)
        x, y, score = find_panel(shot, scale, rows=range(0, 150))
        _, height = panel_size(scale)
        return bottom, y, score, shot.height - (y + height)

    def gear_position(self, scale):
        """The gear button, at the panel's bottom-right corner, in root coordinates."""
        x, y, width, height = self.desktop.geometry(self.window)
        dx, dy = SETTINGS_BUTTON_FROM_BOTTOM_RIGHT
        return x + width - 1 - round(dx * scale), y + height - 1 - round(dy * scale)

    def park_pointer(self, scale):
        """Puts the pointer where choosing from the menu leaves it."""
        x, y = parking_place(self.desktop.geometry(self.window), self.gear_position(scale))
        self.desktop.run(["xdotool", "mousemove", "--sync", str(x), str(y)])
        time.sleep(0.8)

    def choose(self, item, scale, size=None):
        choose_from_menu(self.desktop, self.desktop.geometry(self.window), self.gear_position(scale), item, size)

    def choose_size(self, size, scale):
        self.choose("GUI Size", scale, size)


class StartWithoutDisplay(unittest.TestCase):
    def run_program(self, display, *arguments):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        if display is not None:
            env["DISPLAY"] = display
        with tempfile.TemporaryDirectory() as home:
            env["HOME"] = home
            return subprocess.run([PROGRAM, *arguments], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  text=True, timeout=30)

    def test_refuses_with_one_line_and_non_zero_status(self):
        # Unset, the program tries :0 as X clients do; where a desktop has one, only the
        # display that does not exist is tried.
        displays = [":219"] + ([] if os.path.exists("/tmp/.X11-unix/X0") else [None])
        for display in displays:
            with self.subTest(DISPLAY=display):
                result = self.run_program(display)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("no X display to open the window on", result.stderr)
                self.assertEqual(len(result.stderr.strip().splitlines()), 1, result.stderr)

    def test_help_and_version_need_no_display(self):
        help_text = self.run_program(None, "--help")
        self.assertEqual(help_text.returncode, 0, help_text.stderr)
        self.assertIn("Usage:", help_text.stdout)
        version = self.run_program(None, "--version")
        self.assertEqual(version.returncode, 0, version.stderr)
        self.assertRegex(version.stdout, r"^Quillon VX-3 \d+\.\d+\.\d+\n$")

    def test_an_argument_that_is_not_utf8_is_refused_before_the_toolkit_reads_it(self):
        # The toolkit's string type writes past its buffer on such bytes (a lead byte followed
        # by another decodes to an early end): one line and status 2, display or not.
        for argument in (b"in\xe0\xe0-and-a-long-tail-after-it.wav", b"\xc0\x80", b"--help\xff"):
            with self.subTest(argument=argument):
                result = self.run_program(":219", argument)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stderr, "Quillon VX-3: argument 1 is not valid UTF-8 text\n")


class PanelBelowBanner(unittest.TestCase):
    def assert_below_banner(self, standalone, size):
        # The window may still be settling after a start or a size change: judge the last look
        # within a few seconds.
        def placed():
            placement = standalone.panel_placement(GUI_SIZES[size])
            bottom, top, score, empty = placement
            good = bottom is not None and score < PANEL_MATCH_LIMIT and abs(top - bottom) <= 1 and abs(empty) <= 2
            return (good, placement)
        looks = []
        wait_for(lambda: (lambda look: looks.append(look) or look[0])(placed()), 6, 0.5)
        bottom, top, score, empty = looks[-1][1]
        self.assertIsNotNone(bottom, "no banner found")
        self.assertLess(score, PANEL_MATCH_LIMIT, "the panel's picture is not in the window")
        self.assertLessEqual(abs(top - bottom), 1, "panel top %d, banner ends at %d" % (top, bottom))
        self.assertLessEqual(abs(empty), 2, "%d rows left below the panel" % empty)

    def test_at_each_start_size(self):
        with Desktop(window_manager=False) as desktop:
            for size in ("xs", "m", "xl"):
                with self.subTest(size=size):
                    standalone = StandaloneWindow(desktop, size)
                    try:
                        self.assert_below_banner(standalone, size)
                    finally:
                        desktop.stop(standalone.process)

    def test_after_size_changes_from_the_menu(self):
        with Desktop(window_manager=True) as desktop:
            standalone = StandaloneWindow(desktop, "m")
            previous = "m"
            for size in ("xs", "xl", "m"):
                with self.subTest(size=size):
                    standalone.choose_size(size, GUI_SIZES[previous])
                    previous = size
                    self.assert_below_banner(standalone, size)

    def test_a_window_grown_past_the_screen_edge_moves_back_on_screen(self):
        with Desktop(window_manager=True) as desktop:
            standalone = StandaloneWindow(desktop, "m")
            screen_width, screen_height = SCREEN_SIZE
            _, _, width, height = desktop.geometry(standalone.window)
            corner = (screen_width - width - 20, screen_height - height - 60)
            desktop.run(["xdotool", "windowmove", "--sync", standalone.window, str(corner[0]), str(corner[1])])
            self.assertTrue(wait_for(lambda: abs(desktop.geometry(standalone.window)[0] - corner[0]) <= 20, 5),
                            "the window did not move near the screen's bottom-right corner")

            standalone.choose_size("xxl", GUI_SIZES["m"])

            def on_screen():
                x, y, width, height = desktop.geometry(standalone.window)
                grown = width >= panel_size(GUI_SIZES["xxl"])[0]
                return grown and x >= 0 and y >= 0 and x + width <= screen_width and y + height <= screen_height
            self.assertTrue(wait_for(on_screen, 6), "at XXL the window is at %s on a %dx%d screen"
                            % (desktop.geometry(standalone.window), screen_width, screen_height))
            self.assert_below_banner(standalone, "xxl")


class RepaintAfterPopups(unittest.TestCase):
    """The pointer stays where it clicked; what a menu or dialog covered must be drawn again."""

    def assert_restored(self, standalone, before, box, what):
        """The window's box (left, top, right, bottom) shows what it showed before, within 5 s."""
        def restored():
            return difference(standalone.shot().crop(box), before.crop(box)) < 0.5
        self.assertTrue(wait_for(restored, 5, 0.5), "the window still shows the " + what)

    def test_info_report_leaves_no_trace(self):
        with Desktop(window_manager=False) as desktop:
            standalone = StandaloneWindow(desktop, "m")
            standalone.park_pointer(1.0)   # the panel as it looks while the menu is used
            before = standalone.steady_shot()
            standalone.choose("Plugin/DAW Info...", 1.0)
            report = wait_for(lambda: [w for w in desktop.find_windows(WINDOW_TITLE) if w != standalone.window], 10)
            self.assertTrue(report, "the report did not open")
            rx, ry, rwidth, rheight = desktop.geometry(report[0])
            x, y, width, height = desktop.geometry(standalone.window)

            # The menu opened at the gear, right of the report: that part must be the panel again.
            self.assert_restored(standalone, before, (rx + rwidth - x, 0, width, height), "menu beside the report")

            desktop.click(rx + rwidth // 2, ry + rheight - 46)   # OK
            self.assert_restored(standalone, before, (0, 0, width, height), "report after OK")

    def test_about_leaves_no_trace_of_the_menu(self):
        with Desktop(window_manager=True) as desktop:
            standalone = StandaloneWindow(desktop, "m")
            standalone.park_pointer(1.0)
            before = standalone.steady_shot()
            banner = banner_bottom(before)
            _, height = panel_size(1.0)
            standalone.choose("About...", 1.0)
            width = before.width
            # The about panel covers the controls; the title bar, banner and bottom bar stay as they were.
            self.assert_restored(standalone, before, (0, 0, width, banner), "menu over the banner")
            self.assert_restored(standalone, before, (0, before.height - 29, width, before.height),
                                 "menu over the bottom bar")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[1:])
