"""The built LV2 bundle with its panel in Debian's jalv, on a dummy JACK server, under a window
manager: the host window follows the panel both ways when another GUI size is chosen."""
import os
import sys
import time
import unittest

from desktop_session import (GUI_SIZES, PANEL_MATCH_LIMIT, SETTINGS_BUTTON_FROM_BOTTOM_RIGHT, Desktop,
                             choose_from_menu, find_panel, panel_size, wait_for)

LV2_FOLDER = os.environ["QUILLON_LV2_FOLDER"]   # the folder that holds the built bundle, alone
PLUGIN_URI = os.environ["QUILLON_LV2_URI"]


class JalvWindow(unittest.TestCase):
    def start(self, desktop, gui_size):
        _, window = desktop.start_jalv(LV2_FOLDER, PLUGIN_URI, gui_size)
        self.assertIsNotNone(window, "jalv opened no window")
        time.sleep(2)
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

if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[1:])
