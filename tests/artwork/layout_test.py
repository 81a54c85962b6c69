"""The artwork generator draws the panel around the controls, so its copy of where they sit
(tools/artwork/layout.py) must agree with the editor's own tables (source/gui/VX3QuillonEditor.cpp),
which place the controls. Read both and compare every rectangle and frame count."""
import os
import re
import sys
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools", "artwork"))
import layout  # noqa: E402

EDITOR = os.path.join(ROOT, "source", "gui", "VX3QuillonEditor.cpp")

# The editor's picture names and the generator's names for the same rectangle.
RECTANGLES = {
    "PowerSwitch": layout.POWER,
    "ButtonLimit": layout.LIMIT,
    "ButtonLink": layout.LINK,
    "ButtonSC": layout.EXTSC,
    "KnobGain": layout.KNOBS["Gain"],
    "KnobRatio": layout.KNOBS["Ratio"],
    "KnobAttack": layout.KNOBS["Attack"],
    "KnobRelease": layout.KNOBS["Release"],
    "KnobOutput": layout.KNOBS["Output"],
    "GRMeter": layout.GR_METER,
    "ThreshMeter": layout.THRESH_METER,
}
METER_FRAMES = {"GRMeter": layout.GR_FRAMES, "ThreshMeter": layout.THRESH_FRAMES}

NUMBER = r"\s*(-?\d+)\s*"
RECT = r"\{" + ",".join([NUMBER] * 4) + r"\}"


class LayoutMatchesTheEditor(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(EDITOR) as f:
            cls.source = f.read()

    def constant(self, name):
        found = re.search(r"\b" + name + r"\s*=\s*(\d+)\s*;", self.source)
        self.assertIsNotNone(found, name + " is not in the editor")
        return int(found.group(1))

    def test_every_control_rectangle(self):
        entries = re.findall(r'\{\s*"(\w+)_png",[^{}]*?' + RECT, self.source)
        self.assertEqual(sorted(name for name, *_ in entries), sorted(RECTANGLES),
                         "the editor's tables and the generator's layout list different controls")
        for name, *rect in entries:
            with self.subTest(control=name):
                self.assertEqual(tuple(int(v) for v in rect), RECTANGLES[name])

    def test_meter_and_knob_frames(self):
        for name, frames in re.findall(r'\{\s*"(\w+Meter)_png",' + NUMBER + ",", self.source):
            with self.subTest(meter=name):
                self.assertEqual(int(frames), METER_FRAMES[name])
        self.assertEqual(self.constant("knobFrames"), layout.KNOB_FRAMES)

    def test_about_trigger_and_version_label(self):
        trigger = re.search(r"aboutTrigger\s*" + RECT, self.source)
        self.assertIsNotNone(trigger)
        self.assertEqual(tuple(int(v) for v in trigger.groups()), layout.ABOUT_TRIGGER)
        label = (layout.PANEL_W - self.constant("versionLabelInsetFromRight"), self.constant("versionLabelTop"))
        self.assertEqual(label, layout.VERSION_LABEL_POS)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[1:])
