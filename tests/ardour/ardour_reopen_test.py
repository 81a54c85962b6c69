"""A headless Ardour session with the plug-in on a track that plays loud bursts, saved with
every control moved away from a factory preset and opened again in a new Ardour: for the LV2
and for the VST3, Ardour shows every control as it was saved, and the reopened session's
export is the same audio as the export made before it was closed.

The track carries two instances of the plug-in, both started from a factory preset and with all
their controls moved. The first keeps Power on and is what the export hears; the second has its
Power switched off as well, which makes it pass its input through unchanged: with Power off in
the only instance the export could not tell whether the plug-in's state came back at all.
"""
import os
import sys
import unittest

from headless_ardour import (CONTROLS, HeadlessArdourTest, controls, max_difference, printed, read_float_wav,
                             read_pcm_wav, rms, tail)

SECONDS = 3
PRESETS = ("Tight", "Punchy")   # the factory presets the first and the second instance start from

SAVE = """
AudioEngine:set_backend ("None (Dummy)", "", "")
local s = load_session ("@FOLDER@", "@SNAPSHOT@")
assert (s, "the session did not open")
print_session_range (s)
local track = s:route_by_name ("@TRACK@")
local instances = {}
for index, preset in ipairs ({ @PRESETS@ }) do
  local proc = add_quillon (s, track, index - 1)
  list_controls ("fresh" .. index, proc)
  load_factory_preset (proc, preset)
  list_controls ("preset" .. index, proc)
  instances[index] = proc
end

-- Every control away from the preset: switches the other way, knobs by 30 % of their range
-- towards the far end, in the units Ardour shows them in. Power stays on in the first instance.
for index, proc in ipairs (instances) do
  for _, ac in ipairs (quillon_controls (proc)) do
    if not (index == 1 and ac:name () == "Power") then
      local lower, upper, value = ac:lower (), ac:upper (), ac:get_value ()
      local to
      if ac:desc ().toggled then
        to = (value > (lower + upper) / 2) and lower or upper
      elseif value - lower < (upper - lower) / 2 then
        to = value + 0.3 * (upper - lower)
      else
        to = value - 0.3 * (upper - lower)
      end
      ac:set_value (to, PBD.GroupControlDisposition.NoGroup)
    end
  end
end
let_plugins_take_values ()
for index, proc in ipairs (instances) do list_controls ("saved" .. index, proc) end
save (s)
export_range (s, "before")
close_session ()
print ("saved")
"""

REOPEN = """
AudioEngine:set_backend ("None (Dummy)", "", "")
local s = load_session ("@FOLDER@", "@SNAPSHOT@")
assert (s, "the session did not open")
print_session_range (s)
let_plugins_take_values ()
local track = s:route_by_name ("@TRACK@")
for index = 1, 2 do
  local proc = track:nth_plugin (index - 1)
  assert (not proc:isnil (), "the reopened track has no plug-in " .. index)
  list_controls ("reopened" .. index, proc)
end
export_range (s, "after")
close_session ()
print ("reopened")
"""

# Ardour's SimpleExport of the session range into the session's export folder, as float WAV.
EXPORT = """
function export_range (s, name)
  local range = s:locations ():session_range_location ()
  local export = s:simple_export ()
  export:set_folder ("@FOLDER@/export")
  export:set_name (name)
  export:set_range (range:start ():samples (), range:_end ():samples ())
  assert (export:set_preset ("@PRESET_ID@"), "Ardour did not take the export preset")
  assert (export:run_export (), "the export failed")
  print ("exported|" .. name)
end
"""

# The dry comparison leaves out a tenth of a second at each end, where the region's own fades are.
EDGE = 4800


class ReopenedSession(HeadlessArdourTest):
    def round_trip(self, plugin_format):
        ardour, recording, length = self.start_session(plugin_format, SECONDS)

        presets = ", ".join('"%s"' % p for p in PRESETS)
        saved_output = ardour.lua(EXPORT + SAVE.replace("@PRESETS@", presets))
        self.assertIn("saved", saved_output.splitlines(), tail(saved_output))
        reopened_output = ardour.lua(EXPORT + REOPEN)
        self.assertIn("reopened", reopened_output.splitlines(), tail(reopened_output))

        if plugin_format == "VST3":
            # Exactly the built bundle, through the private ~/.vst3.
            paths = {path for path, in printed(saved_output, "plugin")}
            self.assertEqual(len(paths), 1, paths)
            self.assertTrue(paths.pop().startswith(ardour.vst3_link + os.sep), "not the built bundle")
        for output in (saved_output, reopened_output):
            start, end, _ = map(int, printed(output, "range")[0])
            self.assertEqual((start, end), (0, length), "the session range is not the recording's")

        with self.subTest("controls"):
            self.check_controls(plugin_format, saved_output, reopened_output)
        with self.subTest("audio"):
            self.check_audio(plugin_format, ardour, recording, length)

    def check_controls(self, plugin_format, saved_output, reopened_output):
        for index in (1, 2):
            fresh = controls(saved_output, "fresh%d" % index)
            preset = controls(saved_output, "preset%d" % index)
            saved = controls(saved_output, "saved%d" % index)
            reopened = controls(reopened_output, "reopened%d" % index)
            name = "%s instance %d" % (plugin_format, index)
            self.assertEqual(set(saved), set(CONTROLS), name + ": not the plug-in's nine controls")
            self.assertEqual(set(reopened), set(CONTROLS), name + ": not the nine controls after reopening")
            self.assertNotEqual(preset, fresh, "%s: the preset %s changed nothing" % (name, PRESETS[index - 1]))
            for control in CONTROLS:
                kept_on = index == 1 and control == "Power"
                moved = abs(saved[control][0] - preset[control][0]) > 1e-3
                self.assertEqual(moved, not kept_on, "%s: %s as saved %s, in the preset %s"
                                 % (name, control, saved[control][0], preset[control][0]))
                self.assertEqual(reopened[control][1], saved[control][1], "%s: %s" % (name, control))
            wrong = ["%s %s (saved %s, preset %s)" % (c, reopened[c][0], saved[c][0], preset[c][0])
                     for c in CONTROLS if abs(reopened[c][0] - saved[c][0]) > 1e-5]
            self.assertFalse(wrong, "%s reopened with other values: %s" % (name, ", ".join(wrong)))

    def check_audio(self, plugin_format, ardour, recording, length):
        before = read_float_wav(os.path.join(ardour.folder, "export", "before.wav"))
        after = read_float_wav(os.path.join(ardour.folder, "export", "after.wav"))
        dry = read_pcm_wav(recording)
        for export in (before, after):
            self.assertEqual([len(c) for c in export], [length, length], "not the whole range in stereo")
        # A float WAV keeps 24 bits: one step is 6e-8 at the level of these bursts. The first
        # Ardour's instances had been running since the preset and the moves, the reopened ones
        # start at the saved values, and the two exports were seen to differ in that last bit
        # only (3e-8 to 6e-8, within the first second and a half); values that come back wrong
        # part them by orders of magnitude more (0.7 with the presets' values in the saved ones' place).
        self.assertLess(max_difference(before, after), 1e-6,
                        "%s: the reopened session plays other audio than the saved one" % plugin_format)
        self.assertGreater(rms(before, 0, length), 0.01, "%s: the export is silent" % plugin_format)
        self.assertGreater(max_difference(before, dry, EDGE, length - EDGE), 0.01,
                           "%s: the export is the dry recording: the plug-in is not in the path" % plugin_format)

    def test_lv2_session_reopens_as_saved(self):
        self.round_trip("LV2")

    def test_vst3_session_reopens_as_saved(self):
        self.round_trip("VST3")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[1:])
