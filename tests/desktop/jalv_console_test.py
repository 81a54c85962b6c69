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

# Two factory presets by their URIs, with the values their controls must take, in the panel's
# units: "Smashed" has every knob at an end (Ratio's top is "1:oo", Attack's and Release's
# bottoms 0.2 ms and 0.1 s) but Output, 2.86 tenths up its scale (from -15.3641 to -11.2511 dB);
# "Subtle" sits between the marks: Gain 8.22 twelfths up (5 to 10 dB), Ratio 1.4 eighths
# (1:2.5 to 1:3), Attack 4.5 tenths (2.05197 to 2.83863 ms), Release 5.66666 tenths (1 to
# 1.31465 s), Output 3.66 tenths (-11.2511 to -9.3921 dB).
PRESETS = {
    PLUGIN_URI + ":preset5": {"gain": 36.0, "ratio": 100.0, "attack": 0.2, "release": 0.1, "output": -11.82692, "link": 1.0},
    PLUGIN_URI + ":preset7": {"gain": 6.1, "ratio": 2.700004, "attack": 2.4453, "release": 1.209765, "output": -10.02416},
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
            self.assertEqual(jalv.values("gain")[-1], 0.0)
            self.assertEqual(jalv.values("power")[-1], 1.0)
            self.assertTrue(desktop.feed_clicks(CLIENT), "the clicks could not be connected")

            # Gain full up drives the circuit hard: the meter port shows several dB of reduction.
            jalv.send("set gain 36")
            heavy = lambda: any(v > 3.0 for v in jalv.values("gain_reduction"))
            self.assertTrue(poll(jalv, "monitors", heavy, 15), "Gain Reduction never moved:\n" + jalv.text()[-2000:])

            jalv.send("controls")
            self.assertTrue(wait_for(lambda: 36.0 in jalv.values("gain"), 10), jalv.text()[-2000:])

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
                        self.assertAlmostEqual(jalv.values(symbol)[-1], value, places=4, msg=symbol + "\n" + jalv.text()[-2000:])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[1:])
