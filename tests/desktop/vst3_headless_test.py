"""The built VST3 in a headless host of JUCE's own hosting (quillon_vst3_run), which opens no
display itself: the host outlives the X server the plug-in's toolkit connected to, without a
display a host asking for the editor gets none and goes on, and once the instance is made and
processing, the plug-in makes no X connection."""
import os
import subprocess
import threading
import time
import unittest

from desktop_session import Desktop

RUN = os.environ["QUILLON_VST3_RUN"]
BUNDLE = os.environ["QUILLON_VST3_BUNDLE"]


class Host:
    """quillon_vst3_run started on a desktop; its output lines as they come."""

    def __init__(self, desktop, *arguments, command_prefix=()):
        self.process = desktop.spawn([*command_prefix, RUN, BUNDLE, *arguments], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.lines, self.errors = [], []
        self.readers = [threading.Thread(target=self._read, args=(stream, store), daemon=True)
                        for stream, store in ((self.process.stdout, self.lines), (self.process.stderr, self.errors))]
        for reader in self.readers:
            reader.start()

    @staticmethod
    def _read(stream, store):
        for line in stream:
            store.append(line.rstrip("\n"))

    def wait_for_line(self, text, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.process.poll() is None:
            if text in self.lines:
                return True
            time.sleep(0.1)
        return text in self.lines

    def stop(self, timeout=120):
        """Asks it to finish; its exit code."""
        self.process.stdin.write("stop\n")
        self.process.stdin.flush()
        self.process.stdin.close()
        code = self.process.wait(timeout)
        for reader in self.readers:
            reader.join(10)
        return code

    def report(self):
        return "output: %s\nerrors: %s" % (self.lines, self.errors[-20:])


class HeadlessVst3(unittest.TestCase):
    def test_the_host_keeps_running_when_the_display_ends(self):
        with Desktop(window_manager=False) as desktop:
            host = Host(desktop)
            self.assertTrue(host.wait_for_line("processing"), host.report())
            server = desktop.processes[0]
            desktop.stop(server)
            # The plug-in's event thread meets the broken connection within a few milliseconds.
            time.sleep(2)
            self.assertIsNone(host.process.poll(), "the host ended with the display\n" + host.report())
            self.assertEqual(host.stop(), 0, host.report())
            self.assertIn("processed 200 blocks after the stop", host.lines)
            self.assertIn("unloaded", host.lines)

    def test_a_host_asking_for_the_editor_gets_one_only_with_a_display(self):
        with Desktop(window_manager=False) as desktop:
            for display, expected in ((desktop.display, "editor: made"), (":219", "editor: none")):
                with self.subTest(display=display):
                    desktop.env["DISPLAY"] = display   # :219 has no server
                    host = Host(desktop, "--editor")
                    self.assertEqual(host.stop(), 0, host.report())
                    self.assertIn(expected, host.lines, host.report())
                    self.assertIn("unloaded", host.lines)

    def test_no_x_connection_once_the_instance_processes(self):
        with Desktop(window_manager=False) as desktop:
            trace = os.path.join(desktop.home, "trace.txt")
            host = Host(desktop, command_prefix=("strace", "-f", "-e", "trace=connect,write", "-o", trace))
            self.assertTrue(host.wait_for_line("processing"), host.report())
            time.sleep(1)
            self.assertEqual(host.stop(), 0, host.report())
            with open(trace) as f:
                calls = f.read().splitlines()
            started = [i for i, call in enumerate(calls) if 'write(1, "processing' in call]
            self.assertTrue(started, "the trace has no start of processing")
            late = [call for call in calls[started[0]:]
                    if "connect(" in call and ("X11-unix" in call or "htons(6000)" in call)]
            self.assertEqual(late, [], "X connections while the plug-in processed")


if __name__ == "__main__":
    unittest.main(verbosity=2)
