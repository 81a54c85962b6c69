"""Bottom-bar pictures shared by the maker's products: logo banner and
settings button.  Each has two frames: 0 normal, 1 while held down."""
import math

import numpy as np

import draw
import panel

BANNER_FRAME = (342, 54)
SETTINGS_FRAME = (46, 54)
BAR_GREY = (0.74, 0.74, 0.72)


def _two_frames(frame, paint):
    """Stacks the normal frame over the held-down one, each on the bar's black."""
    fw, fh = frame
    out = np.zeros((fh * 2, fw, 4), np.uint8)
    for f in range(2):
        surf, cr = draw.surface(fw, fh)
        cr.rectangle(0, 0, fw, fh)
        cr.set_source_rgb(0, 0, 0)
        cr.fill()
        paint(cr, fw, fh, f == 1)
        out[f * fh:(f + 1) * fh] = np.round(draw.to_array(surf) * 255).astype(np.uint8)
    return out


def banner():
    def paint(cr, fw, fh, pressed):
        dy = 1 if pressed else 0
        ink = panel.ACCENT if pressed else BAR_GREY
        panel._emblem(cr, 30, 28 + dy, 0.62, panel.ACCENT)
        draw.set_font(cr, draw.SANS, 25)
        draw.printed_text(cr, "TARNWICK", 62, 36 + dy, ink, align="left", tracking=3.2)
        w = draw.text_width(cr, "TARNWICK", 3.2)
        draw.set_font(cr, draw.SANS, 25)
        draw.printed_text(cr, "AUDIO", 62 + w + 14, 36 + dy, (0.50, 0.50, 0.49) if not pressed
                          else draw.lerp(panel.ACCENT, (0, 0, 0), 0.3), align="left", tracking=3.2)

    return _two_frames(BANNER_FRAME, paint)


def _gear(cr, x, y, r_out, r_in, teeth, colour):
    cr.new_path()
    n = teeth * 4
    for k in range(n + 1):
        a = 2 * math.pi * k / n - math.pi / 2
        r = r_out if (k % 4) in (1, 2) else r_in
        cr.line_to(x + r * math.cos(a), y + r * math.sin(a))
    cr.close_path()
    cr.new_sub_path()
    cr.arc_negative(x, y, r_in * 0.45, 2 * math.pi, 0)
    cr.set_fill_rule(draw.cairo.FILL_RULE_EVEN_ODD)
    cr.set_source_rgb(*colour)
    cr.fill()


def settings():
    def paint(cr, fw, fh, pressed):
        _gear(cr, fw / 2, fh / 2 + (1 if pressed else 0), 15, 11, 8,
              panel.ACCENT if pressed else BAR_GREY)

    return _two_frames(SETTINGS_FRAME, paint)
