"""The built LV2 bundle with its panel in Debian's jalv, on a dummy JACK server, under a window
manager: the host window follows the panel both ways when another GUI size is chosen, and a
switch clicked on the panel reaches the plug-in through its port."""
import os
import sys
import time
import unittest

from desktop_session import (GUI_SIZES, PANEL_MATCH_LIMIT, SETTINGS_BUTTON_FROM_BOTTOM_RIGHT, Desktop,
                             choose_from_menu, find_panel, panel_size, wait_for)

LV2_FOLDER = os.environ["QUILLON_LV2_FOLDER"]   # the folder that holds the built bundle, alone
PLUGIN_URI = os.environ["QUILLON_LV2_URI"]
# Centres of controls on the panel at GUI size M.
POWER_SWITCH = (74, 58)
GAIN_KNOB = (279, 70)


class JalvWindow(unittest.TestCase):
    def start(self, desktop, gui_size, options=()):
        printed, window = desktop.start_jalv(LV2_FOLDER, PLUGIN_URI, gui_size, options)
        self.assertIsNotNone(window, "jalv opened no window")
        time.sleep(2)
        self.printed = printed
        return window

    def choose_size(self, desktop, window, size, scale):
        x, y, width, height = desktop.geometry(window)
        dx, dy = SETTINGS_BUTTON_FROM_BOTTOM_RIGHT   # the panel fills the window's bottom
        gear = (x + round(panel_size(scale)[0] - dx * scale), y + height - 1 - round(dy * scale))
        choose_from_menu(desktop, (x, y, width, height), gear, "GUI Size", size)

    def check_window_follows(self, first, then):
        """Opens jalv at GUI size `first`, chooses `then` from the gear menu; the host's window
        takes the new panel's size exactly and the panel fills it below jalv's menu bar."""
        before, after = panel_size(GUI_SIZES[first]), panel_size(GUI_SIZES[then])
        with Desktop(window_manager=True, jack=True) as desktop:
            window = self.start(desktop, first)
            opened = wait_for(lambda: desktop.geometry(window)[2] == before[0], 10)
            _, _, width, height = desktop.geometry(window)
            self.assertTrue(opened, "the window opened %d wide, not %d" % (width, before[0]))
            menu_bar = height - before[1]

            self.choose_size(desktop, window, then, GUI_SIZES[first])
            followed = wait_for(lambda: desktop.geometry(window)[2] == after[0], 5)
            _, _, width, height = desktop.geometry(window)
            self.assertTrue(followed, "the window stayed %d wide, not %d" % (width, after[0]))
            self.assertEqual(height, after[1] + menu_bar)

            x, y, score = find_panel(desktop.screenshot(window), GUI_SIZES[then], rows=range(menu_bar - 2, menu_bar + 3))
            self.assertLess(score, PANEL_MATCH_LIMIT)
            self.assertEqual((x, y), (0, menu_bar))

    def test_window_shrinks_when_a_smaller_size_follows_a_larger(self):
        self.check_window_follows("xxl", "m")

    def test_window_grows_when_a_larger_size_follows_a_smaller(self):
        # The whole larger panel shows, the gear in its bottom-right corner included.
        self.check_window_follows("m", "xl")

    def test_the_panel_reaches_the_plugin_through_its_ports(self):
        # jalv prints the plug-in's output ports. With clicks playing, Gain dragged full up on
        # the panel makes the Gain Reduction port show several dB; Power switched off on the
        # panel holds it at exactly zero, and back on lets it move again.
        with Desktop(window_manager=True, jack=True) as desktop:
            window = self.start(desktop, "m", ["--print-controls", "--jack-name", "quillon"])
            self.assertTrue(desktop.feed_clicks("quillon"), "the clicks could not be connected")
            reduction = lambda: self.printed.values("gain_reduction")
            x, y, width, height = desktop.geometry(window)
            top = y + height - panel_size(1.0)[1]   # the panel fills the window below jalv's menu bar

            desktop.drag((x + GAIN_KNOB[0], top + GAIN_KNOB[1]), (x + GAIN_KNOB[0], top + GAIN_KNOB[1] - 400))
            heavy = lambda: any(v > 3.0 for v in reduction())
            self.assertTrue(wait_for(heavy, 15), "Gain Reduction: %s" % reduction()[-20:])

            for power_off in (True, False):
                printed = len(reduction())
                desktop.click(x + POWER_SWITCH[0], top + POWER_SWITCH[1])
                if power_off:
                    moved = lambda: len(reduction()) > printed and reduction()[-1] == 0.0
                else:
                    moved = lambda: any(v > 3.0 for v in reduction()[printed:])
                self.assertTrue(wait_for(moved, 10), "Power %s: %s" % ("off" if power_off else "on", reduction()[printed:][-20:]))

if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[1:])
