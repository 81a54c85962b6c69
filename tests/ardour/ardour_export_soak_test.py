"""Repeated command-line exports (ardour7-export) of a session whose stereo track plays loud
bursts through the plug-in, with its Gain automated low for the first half and high for the
second: for the LV2 and for the VST3, every run ends by itself, exports the whole session range,
and its audio follows the automation, the second half far louder than the first.

The session always has a track: a session of the master bus alone deadlocks Ardour 7.3's
exporter in Session::start_audio_export, a fault of Ardour's own.
"""
import os
import sys
import unittest

from headless_ardour import HeadlessArdourTest, printed, read_float_wav, rms, tail

SECONDS = 3
RUNS = 10
PRESET = "Punchy"    # a factory preset with the compressor at work (Ratio well up)
LOW, HIGH = 0.2, 0.8   # the Gain in its two halves, as fractions of the range Ardour shows
# The second half's RMS over the first's: 21.8 (LV2) and 22.7 (VST3) here. 5 leaves room, and still
# fails an export that ignored the automation: its halves play the same bursts, and came out at 0.96.
LOUDER = 5.0

AUTOMATE = """
AudioEngine:set_backend ("None (Dummy)", "", "")
local s = load_session ("@FOLDER@", "@SNAPSHOT@")
assert (s, "the session did not open")
print_session_range (s)
local proc = add_quillon (s, s:route_by_name ("@TRACK@"), 0)
load_factory_preset (proc, "@PRESET@")

-- Gain low until just before half-way, high from there on: the automation list keeps musical
-- time, where points a sample apart can fall together, so the step takes one engine block.
local range = s:locations ():session_range_location ()
local first, last = range:start ():samples (), range:_end ():samples ()
local half, block = first + (last - first) // 2, s:get_block_size ()
local gain = find_control (proc, "Gain")
local low = gain:lower () + @LOW@ * (gain:upper () - gain:lower ())
local high = gain:lower () + @HIGH@ * (gain:upper () - gain:lower ())
local list = gain:alist ()
list:add (Temporal.timepos_t (first), low, false, false)
list:add (Temporal.timepos_t (half - block), low, false, false)
list:add (Temporal.timepos_t (half), high, false, false)
list:add (Temporal.timepos_t (last), high, false, false)
gain:set_automation_state (ARDOUR.AutoState.Play)
print (string.format ("automation|%.9g|%.9g|%.9g|%.9g|%s", low, high,
                      list:eval (Temporal.timepos_t (first + (half - first) // 2)),
                      list:eval (Temporal.timepos_t (half + (last - half) // 2)),
                      tostring (gain:automation_state () == ARDOUR.AutoState.Play)))
save (s)
close_session ()
print ("automated")
"""


def exit_reason(code):
    """Why an export run ended as it did, from coreutils' timeout's exit code."""
    if code == 124:
        return "stopped by timeout after 120 s"
    if code < 0 or 128 < code < 160:
        return "killed by signal %d" % (-code if code < 0 else code - 128)
    return "exit code %d" % code


class ExportSoak(HeadlessArdourTest):
    def soak(self, plugin_format):
        ardour, _, length = self.start_session(plugin_format, SECONDS)
        script = AUTOMATE.replace("@PRESET@", PRESET).replace("@LOW@", repr(LOW)).replace("@HIGH@", repr(HIGH))
        output = ardour.lua(script)
        self.assertIn("automated", output.splitlines(), tail(output))
        start, end, block = map(int, printed(output, "range")[0])
        low, high, first_half, second_half, playing = printed(output, "automation")[0]
        self.assertAlmostEqual(float(first_half), float(low), delta=1e-6, msg="the Gain is not low at first")
        self.assertAlmostEqual(float(second_half), float(high), delta=1e-6, msg="the Gain is not high later")
        self.assertEqual(playing, "true", "the Gain automation is not in Play")

        for run in range(1, RUNS + 1):
            with self.subTest(run=run):
                name = "%s export run %d of %d" % (plugin_format, run, RUNS)
                path = os.path.join(ardour.home, "run%d.wav" % run)
                code, output = ardour.export(path)
                self.assertEqual(code, 0, "%s: %s\n%s" % (name, exit_reason(code), tail(output)))
                self.assertTrue(os.path.exists(path), "%s: no file\n%s" % (name, tail(output)))
                channels = read_float_wav(path)
                frames = len(channels[0])
                self.assertEqual(len(channels), 2, name + ": not stereo")
                self.assertLessEqual(abs(frames - (end - start)), block, "%s: %d samples for a range of %d\n%s" % (
                    name, frames, end - start, tail(output)))
                half = frames // 2
                quiet, loud = rms(channels, 0, half), rms(channels, half, frames)
                self.assertGreater(quiet, 0.0, name + ": the first half is silent")
                self.assertGreater(loud / quiet, LOUDER, "%s: RMS %.4f in the first half, %.4f in the second" % (
                    name, quiet, loud))
                os.remove(path)

    def test_lv2_exports_follow_the_gain_automation(self):
        self.soak("LV2")

    def test_vst3_exports_follow_the_gain_automation(self):
        self.soak("VST3")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[1:])
