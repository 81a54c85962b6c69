"""The built LV2 bundle in Debian's console jalv on a dummy JACK server, as a user types at it:
`set` changes a control, `controls` reads them back, `monitors` shows the Gain Reduction
port moving under compression, and `preset` applies a factory preset by its URI. A metronome
client (jack_metro) feeds it clicks."""
import os
import sys
import unittest

from desktop_session import Desktop, PrintedLines, wait_for

LV2_FOLDER = os.environ["QUILLON_LV2_FOLDER"]   # the folder that holds the built bundle, alone
PLUGIN_URI = os.environ["QUILLON_LV2_URI"]
CLIENT = "quillon"

# Two factory presets by their URIs, with the values their controls must take.
PRESETS = {
    PLUGIN_URI + ":preset5": {"gain": 1.0, "ratio": 1.0, "attack": 0.0, "release": 0.0, "output": 0.286, "link": 1.0},
    PLUGIN_URI + ":preset7": {"gain": 0.685, "ratio": 0.175001, "attack": 0.45, "release": 0.566666, "output": 0.366},
}


def poll(jalv, command, condition, timeout):
    """Sends `command` every half second until `condition` holds; whether it did in time."""
    def check():
        jalv.send(command)
        return wait_for(condition, 0.5)
    return wait_for(check, timeout, interval=0)


class JalvConsole(unittest.TestCase):
    def test_set_controls_and_the_gain_reduction_meter(self):
        with Desktop(window_manager=False, jack=True) as desktop:
            desktop.env["LV2_PATH"] = LV2_FOLDER
            jalv = PrintedLines(desktop, ["jalv", "-n", CLIENT, PLUGIN_URI])
            self.assertTrue(wait_for(lambda: CLIENT + ":in_l" in desktop.jack_ports(), 20), "jalv did not start:\n" + jalv.text())

            # The controls start at the plug-in's defaults.
            jalv.send("controls")
            self.assertTrue(wait_for(lambda: jalv.values("gain"), 10), jalv.text())
            self.assertEqual(jalv.values("gain")[-1], 0.5)
            self.assertEqual(jalv.values("power")[-1], 1.0)
            self.assertTrue(desktop.feed_clicks(CLIENT), "the clicks could not be connected")

            # Gain full up drives the circuit hard: the meter port moves well off zero.
            jalv.send("set gain 1.0")
            heavy = lambda: any(v > 0.2 for v in jalv.values("gain_reduction"))
            self.assertTrue(poll(jalv, "monitors", heavy, 15), "Gain Reduction never moved:\n" + jalv.text()[-2000:])

            jalv.send("controls")
            self.assertTrue(wait_for(lambda: 1.0 in jalv.values("gain"), 10), jalv.text()[-2000:])

            # Power off: the plug-in passes its input and the meter returns to rest.
            printed = len(jalv.values("gain_reduction"))
            jalv.send("set power 0")
            at_rest = lambda: any(v == 0.0 for v in jalv.values("gain_reduction")[printed:])
            self.assertTrue(poll(jalv, "monitors", at_rest, 15), jalv.text()[-2000:])

    def test_a_preset_by_uri_sets_every_control(self):
        # The console's `preset` loads nothing itself: the preset's values must be there from the
        # bundle's first reading, and `presets` is deliberately not sent first.
        with Desktop(window_manager=False, jack=True) as desktop:
            desktop.env["LV2_PATH"] = LV2_FOLDER
            jalv = PrintedLines(desktop, ["jalv", "-n", CLIENT, PLUGIN_URI])
            self.assertTrue(wait_for(lambda: CLIENT + ":in_l" in desktop.jack_ports(), 20), "jalv did not start:\n" + jalv.text())

            for uri, expected in PRESETS.items():
                with self.subTest(preset=uri):
                    printed = len(jalv.values("gain"))
                    jalv.send("preset " + uri)
                    jalv.send("controls")
                    self.assertTrue(wait_for(lambda: len(jalv.values("gain")) >= printed + 2, 10), jalv.text()[-2000:])
                    for symbol, value in expected.items():
                        self.assertAlmostEqual(jalv.values(symbol)[-1], value, places=5, msg=symbol + "\n" + jalv.text()[-2000:])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[1:])
