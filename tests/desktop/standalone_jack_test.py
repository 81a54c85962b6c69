"""The built Standalone program on JACK: with JACK chosen in its settings and a JACK server
running (the dummy driver), it registers its ports and processes the audio that reaches them;
without a server it starts all the same, with no dialog."""
import os
import sys
import time
import unittest
import wave
from array import array

from desktop_session import WINDOW_TITLE, Desktop, wait_for

PROGRAM = os.environ["QUILLON_STANDALONE"]
CLIENT = WINDOW_TITLE   # JUCE names the JACK client after the program, as its window

# The Standalone's own settings file, as JUCE writes it when JACK is chosen under Options and
# the input is unmuted.
JACK_SETTINGS = """<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="512"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
"""


def write_standalone_settings(desktop):
    folder = os.path.join(desktop.home, ".config")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "Quillon VX-3.settings")
    with open(path, "w") as f:
        f.write(JACK_SETTINGS)
    return path


def peak_of(path):
    with wave.open(path) as recording:
        assert recording.getsampwidth() == 2, "expected 16-bit samples"
        samples = array("h", recording.readframes(recording.getnframes()))
    return max((abs(s) for s in samples), default=0) / 32768.0


class StandaloneOnJack(unittest.TestCase):
    def test_registers_its_ports_and_processes_audio(self):
        with Desktop(window_manager=False, jack=True) as desktop:
            settings = write_standalone_settings(desktop)
            program = desktop.spawn([PROGRAM])

            def ports():
                listed = desktop.run(["jack_lsp"], check=False).stdout.splitlines()
                return [p for p in listed if p.startswith(CLIENT + ":")]

            ours = wait_for(lambda: (lambda p: p if len(p) >= 4 else None)(ports()), 20, 0.5)
            self.assertIsNotNone(ours, "no ports of %s on the JACK server: %s" % (CLIENT, ports()))
            for port in ("in_1", "in_2", "out_1", "out_2"):
                self.assertIn(CLIENT + ":" + port, ours)

            # A click track into both inputs, the outputs recorded for two seconds.
            desktop.spawn(["jack_metro", "-n", "metro", "-b", "240", "-f", "880", "-A", "0.5", "-D", "40"])
            self.assertTrue(wait_for(lambda: "metro:240_bpm" in desktop.run(["jack_lsp"]).stdout, 10, 0.3))
            for port in ("in_1", "in_2"):
                desktop.run(["jack_connect", "metro:240_bpm", CLIENT + ":" + port])
            recording = os.path.join(desktop.home, "out.wav")
            desktop.run(["jack_rec", "-f", recording, "-d", "2", "-b", "16", CLIENT + ":out_1", CLIENT + ":out_2"],
                        timeout=30)

            # The default settings pass a 0.5 click at about unity gain; silence means no audio passed.
            self.assertGreater(peak_of(recording), 0.05)

            # Closed from its title bar, the program writes its settings again, JACK still chosen.
            written = os.stat(settings).st_mtime_ns
            window = desktop.find_window(CLIENT)
            x, y, width, _ = desktop.geometry(window)
            desktop.click(x + width - 19, y + 14)   # the close button at the title bar's right end
            self.assertTrue(wait_for(lambda: program.poll() is not None, 15), "the program did not close")
            self.assertGreater(os.stat(settings).st_mtime_ns, written, "the settings were not written on closing")
            with open(settings) as f:
                self.assertIn('deviceType="JACK"', f.read())

    def test_starts_without_a_server_and_shows_no_dialog(self):
        with Desktop(window_manager=False, jack=False) as desktop:
            desktop.env["JACK_DEFAULT_SERVER"] = "quillon-no-such-server"
            write_standalone_settings(desktop)
            program = desktop.spawn([PROGRAM])
            self.assertIsNotNone(desktop.find_window(CLIENT), "no window")
            time.sleep(3)
            self.assertIsNone(program.poll(), "the program ended")
            self.assertEqual(len(desktop.find_windows(pid=program.pid)), 1, "a dialog opened beside the window")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[1:])
