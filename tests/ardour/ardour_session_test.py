"""The built LV2 bundle in a headless Ardour session (Debian's ardour7-lua on its "None (Dummy)"
backend): Ardour lists the plug-in's nine controls as its automatable parameters, with their
ranges and values in the panel's units and the switches as switches, and a session saved with
other values reopens with them."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

LV2_FOLDER = os.environ["QUILLON_LV2_FOLDER"]   # the folder that holds the built bundle, alone
PLUGIN_URI = os.environ["QUILLON_LV2_URI"]

# Name, default value, lowest and highest value, whether Ardour shows it as a switch: the plug-in's
# controls in port order, in the units of the panel's texts ("0.00 dB", "1:2.0", "2.84 mSec",
# "1.00 Sec", "-3.05 dB" at the defaults; Ratio's top is "1:oo", Output's bottom "-oo").
CONTROLS = [("Power", 1.0, 0.0, 1.0, True), ("Limit", 1.0, 0.0, 1.0, True), ("Link", 1.0, 0.0, 1.0, True),
            ("Gain", 0.0, -36.0, 36.0, False), ("Ratio", 2.0, 2.0, 100.0, False), ("Attack", 2.83863, 0.2, 20.0, False),
            ("Release", 1.0, 0.1, 2.0, False), ("Output", -3.0512, -24.0, 18.0, False), ("Ext SC", 0.0, 0.0, 1.0, True)]

# What the saved session changes: Ratio to 1:20 (a mark of the panel's scale), Link off.
SAVED = {"Ratio": 20.0, "Link": 0.0}

# Ardour's own bypass is the plug-in's lv2:enabled port; free-wheeling is the host's, not shown.
HOST_PORTS = {"Enabled", "hidden"}

LIST_CONTROLS = """
local function list_controls (proc)
  local auto = proc:to_insert ():to_automatable ()
  for param in auto:all_automatable_params ():iter () do
    local ac = auto:automation_control (param, false)
    print (string.format ("control|%s|%.6f|%.6f|%.6f|%s", ac:name (), ac:get_value (), ac:lower (), ac:upper (),
                          tostring (ac:desc ().toggled)))
  end
end
"""

CREATE = LIST_CONTROLS + """
AudioEngine:set_backend ("None (Dummy)", "", "")
local s = create_session ("@FOLDER@", "session", 48000)
assert (s, "no session")
local track = s:new_audio_track (2, 2, nil, 1, "Drums", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local plugin = ARDOUR.LuaAPI.new_plugin (s, "@URI@", ARDOUR.PluginType.LV2, "")
assert (not plugin:isnil (), "Ardour could not load the plug-in")
track:add_processor_by_index (plugin, 0, nil, true)
list_controls (plugin)

-- Other values for the session to keep: Ratio up, Link off.
local auto = plugin:to_insert ():to_automatable ()
for param in auto:all_automatable_params ():iter () do
  local ac = auto:automation_control (param, false)
  if ac:name () == "Ratio" then ac:set_value (20, PBD.GroupControlDisposition.NoGroup) end
  if ac:name () == "Link" then ac:set_value (0, PBD.GroupControlDisposition.NoGroup) end
end
s:save_state ("", false, false, false, false, false)
close_session ()
print ("saved")
"""

REOPEN = LIST_CONTROLS + """
AudioEngine:set_backend ("None (Dummy)", "", "")
local s = load_session ("@FOLDER@", "session")
assert (s, "the session did not open")
for route in s:get_routes ():iter () do
  local plugin = route:nth_plugin (0)
  if not plugin:isnil () then list_controls (plugin) end
end
close_session ()
print ("reopened")
"""


class ArdourSession(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quillon-ardour-")
        self.folder = os.path.join(self.home, "session")
        self.env = dict(os.environ, HOME=self.home, LV2_PATH=LV2_FOLDER)
        self.env.pop("DISPLAY", None)   # the audio side needs none

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def run_lua(self, script, done):
        path = os.path.join(self.home, "script.lua")
        with open(path, "w") as f:
            f.write(script.replace("@FOLDER@", self.folder).replace("@URI@", PLUGIN_URI))
        result = subprocess.run(["ardour7-lua", path], env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, timeout=120)
        self.assertIn(done, result.stdout.splitlines(), result.stdout)
        controls = []
        for line in result.stdout.splitlines():
            if line.startswith("control|"):
                _, name, value, lower, upper, toggled = line.split("|")
                controls.append((name, float(value), float(lower), float(upper), toggled == "true"))
        return [c for c in controls if c[0] not in HOST_PORTS]

    def test_controls_and_their_values_survive_a_saved_session(self):
        created = self.run_lua(CREATE, "saved")
        self.assertEqual([c[0] for c in created], [c[0] for c in CONTROLS], "not the nine controls in order")
        for (name, value, lower, upper, toggled), (_, expected_value, expected_lower, expected_upper, expected_toggled) \
                in zip(created, CONTROLS):
            self.assertAlmostEqual(value, expected_value, places=4, msg=name)
            self.assertAlmostEqual(lower, expected_lower, places=5, msg=name)
            self.assertAlmostEqual(upper, expected_upper, places=5, msg=name)
            self.assertEqual(toggled, expected_toggled, name)

        reopened = dict((c[0], c[1]) for c in self.run_lua(REOPEN, "reopened"))
        expected = dict((c[0], c[1]) for c in CONTROLS)
        expected.update(SAVED)
        for name, value in expected.items():
            self.assertAlmostEqual(reopened[name], value, places=4, msg=name)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[1:])
