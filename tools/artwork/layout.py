"""Where everything sits on the Quillon VX-3 panel.

All editor coordinates are in on-screen pixels (the editor is 1040 x 148,
panel area 1040 x 119); every picture is stored at twice that size, so the
drawing code multiplies by SCALE.
"""
import math

SCALE = 2
PANEL_W, PANEL_H = 1040, 119

# control rectangles, on-screen pixels (x, y, w, h)
POWER = (30, 33, 88, 51)
LIMIT = (157, 30, 40, 40)
LINK = (194, 30, 40, 40)
EXTSC = (728, 30, 40, 40)
KNOBS = {            # name -> (x, y, w, h)
    "Gain": (242, 33, 74, 74),
    "Ratio": (345, 33, 74, 74),
    "Attack": (447, 33, 74, 74),
    "Release": (549, 33, 74, 74),
    "Output": (649, 33, 74, 74),
}
GR_METER = (770, 52, 110, 29)
THRESH_METER = (880, 52, 27, 30)
ABOUT_TRIGGER = (925, 10, 100, 100)
VERSION_LABEL_POS = (900, 15)       # top-left of the about panel's version label

# picture sizes in stored pixels
KNOB_FRAME = 148
KNOB_FRAMES = 101
BUTTON_FRAME = (80, 81)
POWER_FRAME = (176, 102)
GR_FRAME = (220, 58)
GR_FRAMES = 9
THRESH_FRAME = (54, 60)
THRESH_FRAMES = 11

# byte sizes the build expects
SIZES = {
    "images/About.png": (38315, (2080, 238)),
    "images/Background.png": (436670, (2080, 238)),
    "images/ButtonLimit.png": (2565, (80, 162)),
    "images/ButtonLink.png": (4548, (160, 162)),
    "images/ButtonSC.png": (4647, (160, 162)),
    "images/GRMeter.png": (12930, (220, 522)),
    "images/KnobAttack.png": (688413, (148, 14948)),
    "images/KnobGain.png": (725983, (148, 14948)),
    "images/KnobOutput.png": (746005, (148, 14948)),
    "images/KnobRatio.png": (704692, (148, 14948)),
    "images/KnobRelease.png": (716900, (148, 14948)),
    "images/PowerSwitch.png": (16480, (176, 204)),
    "images/ThreshMeter.png": (13246, (54, 660)),
    "common/banner.png": (17440, (342, 108)),
    "common/settings.png": (5299, (46, 108)),
}

# Knob travel: JUCE measures rotary angles from 12 o'clock, clockwise.
ROT_START = 1.2 * math.pi
ROT_END = 2.8 * math.pi


def knob_angle(v):
    """Pointer angle (JUCE convention) for a 0..1 knob value."""
    return ROT_START + v * (ROT_END - ROT_START)


def polar(cx, cy, r, angle):
    """Point at radius r and JUCE angle `angle` around (cx, cy), y down."""
    return cx + r * math.sin(angle), cy - r * math.cos(angle)


def s(rect):
    """An on-screen rectangle in stored pixels."""
    return tuple(v * SCALE for v in rect)


def knob_centre(name):
    x, y, w, h = s(KNOBS[name])
    return x + w / 2.0, y + h / 2.0


# Display tables of the parameter texts: value k/N of the travel shows T[k].
TABLES = {
    "Gain": [-36, -30, -20, -10, -5, -2, 0, 2, 5, 10, 20, 30, 36],
    "Ratio": [2, 2.5, 3, 5.5, 7, 10, 20, 30, 100],
    "Attack": [0.2, 0.44905, 1.19852, 1.69953, 2.05197, 2.83863, 4.7483,
               8.19895, 12.18325, 16.00199, 20.0],
    "Release": [0.1, 0.17708, 0.20457, 0.33945, 0.63218, 1.0, 1.31465,
                1.4794, 1.61879, 1.83506, 2.0],
    "Output": [-24, -22.3, -15.3641, -11.2511, -9.3921, -7.3592, -3.601,
               1.3972, 5.8795, 9.5135, 18.0],
}


def value_for(name, x):
    """Knob value (0..1) at which the display table shows x."""
    t = TABLES[name]
    n = len(t) - 1
    if x <= t[0]:
        return 0.0
    for i in range(n):
        if t[i] <= x < t[i + 1]:
            return (i + (x - t[i]) / (t[i + 1] - t[i])) / n
    return 1.0
