"""The built LV2 bundle in Debian's console jalv on a dummy JACK server, as a user types at it:
`set` changes a control, `controls` reads them back, and `monitors` shows the Gain Reduction
port moving under compression. A metronome client (jack_metro) feeds it clicks."""
import os
import re
import subprocess
import sys
import threading
import unittest

from desktop_session import Desktop, wait_for

LV2_FOLDER = os.environ["QUILLON_LV2_FOLDER"]   # the folder that holds the built bundle, alone
PLUGIN_URI = os.environ["QUILLON_LV2_URI"]
CLIENT = "quillon"


class Console:
    """jalv's console: commands in, every line it prints collected."""

    def __init__(self, desktop, command):
        self.process = desktop.spawn(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True, bufsize=1)
        self.lines = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.rstrip("\n"))

    def send(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()

    def values(self, symbol):
        """Every value jalv has printed for a port, in order."""
        pattern = re.compile(r"^(?:> )?%s = (-?[0-9.]+)" % re.escape(symbol))
        return [float(m.group(1)) for m in map(pattern.match, list(self.lines)) if m]

    def poll(self, command, condition, timeout):
        """Sends `command` every half second until `condition` holds; whether it did in time."""
        def check():
            self.send(command)
            return wait_for(condition, 0.5)
        return wait_for(check, timeout, interval=0)

    def text(self):
        return "\n".join(self.lines)


class JalvConsole(unittest.TestCase):
    def test_set_controls_and_the_gain_reduction_meter(self):
        with Desktop(window_manager=False, jack=True) as desktop:
            desktop.env["LV2_PATH"] = LV2_FOLDER
            # jalv writes to a pipe in blocks; stdbuf makes it print each line as a terminal would.
            jalv = Console(desktop, ["stdbuf", "-oL", "jalv", "-n", CLIENT, PLUGIN_URI])
            ports = lambda: desktop.run(["jack_lsp"], check=False).stdout
            self.assertTrue(wait_for(lambda: CLIENT + ":in_l" in ports(), 20), "jalv did not start:\n" + jalv.text())

            # The controls start at the plug-in's defaults.
            jalv.send("controls")
            self.assertTrue(wait_for(lambda: jalv.values("gain"), 10), jalv.text())
            self.assertEqual(jalv.values("gain")[-1], 0.5)
            self.assertEqual(jalv.values("power")[-1], 1.0)

            # Loud clicks into both inputs.
            desktop.spawn(["jack_metro", "-n", "clicks", "-b", "240", "-f", "120", "-A", "0.9", "-D", "150"])
            self.assertTrue(wait_for(lambda: "clicks:" in ports(), 10), ports())
            source = [p for p in ports().splitlines() if p.startswith("clicks:")][0]
            for side in ("in_l", "in_r"):
                desktop.run(["jack_connect", source, CLIENT + ":" + side])

            # Gain full up drives the circuit hard: the meter port moves well off zero.
            jalv.send("set gain 1.0")
            heavy = lambda: any(v > 0.2 for v in jalv.values("gain_reduction"))
            self.assertTrue(jalv.poll("monitors", heavy, 15), "Gain Reduction never moved:\n" + jalv.text()[-2000:])

            jalv.send("controls")
            self.assertTrue(wait_for(lambda: 1.0 in jalv.values("gain"), 10), jalv.text()[-2000:])

            # Power off: the plug-in passes its input and the meter returns to rest.
            printed = len(jalv.values("gain_reduction"))
            jalv.send("set power 0")
            at_rest = lambda: any(v == 0.0 for v in jalv.values("gain_reduction")[printed:])
            self.assertTrue(jalv.poll("monitors", at_rest, 15), jalv.text()[-2000:])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[1:])
