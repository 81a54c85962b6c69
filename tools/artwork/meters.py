"""The gain-reduction needle meter and the threshold LED column."""
import math

import numpy as np

import draw
import layout

# Needle position (0..1, 1 = rest) at which the meter shows a reduction in dB.
# The engine's needle position is linear in the control voltage between the
# marks at 3, 6, 9 and 18 dB; below 3 dB the needle rests on its stop.


def needle_pos(db):
    if db <= 3:
        return 1.0
    if db <= 6:
        return 1.0 - (db - 3) / 9.0
    if db <= 9:
        return 2.0 / 3.0 - (db - 6) / 9.0
    if db <= 18:
        return 1.0 / 3.0 - (db - 9) / 27.0
    return 0.0


GR_MARKS = [(0, "0"), (4, None), (5, None), (6, "6"), (7, None), (8, None), (9, "9"),
            (12, "12"), (15, None), (18, "18")]
SWEEP = math.radians(27.0)    # needle travel either side of vertical
PIVOT = (110.0, 178.0)         # the movement sits below the window
R_SCALE = 150.0


def _needle_angle(pos):
    # rest (pos 1) at the right end, full reduction at the left end
    return -SWEEP + 2 * SWEEP * pos


def _bezel(cr, fw, fh, top, bottom):
    """The dark rounded bezel around a meter, lighter towards the bottom."""
    draw.rounded_rect(cr, 0.5, 0.5, fw - 1, fh - 1, 6)
    grad = draw.cairo.LinearGradient(0, 0, 0, fh)
    grad.add_color_stop_rgb(0, *top)
    grad.add_color_stop_rgb(1, *bottom)
    cr.set_source(grad)
    cr.fill()


def _face(fw, fh):
    surf, cr = draw.surface(fw, fh)
    _bezel(cr, fw, fh, (0.05, 0.05, 0.06), (0.22, 0.23, 0.25))
    # backlit cream face
    fx, fy, fw2, fh2 = 4, 4, fw - 8, fh - 8
    draw.rounded_rect(cr, fx, fy, fw2, fh2, 3.5)
    grad = draw.cairo.RadialGradient(fw / 2, fh + 10, 10, fw / 2, fh * 0.4, fw * 0.65)
    grad.add_color_stop_rgb(0, 1.0, 0.93, 0.72)
    grad.add_color_stop_rgb(0.6, 0.96, 0.86, 0.62)
    grad.add_color_stop_rgb(1, 0.72, 0.60, 0.40)
    cr.set_source(grad)
    cr.fill()
    cr.save()
    draw.rounded_rect(cr, fx, fy, fw2, fh2, 3.5)
    cr.clip()
    ink = (0.13, 0.11, 0.09)
    px, py = PIVOT
    # scale arc, red beyond 9 dB
    a_lo, a_hi = _needle_angle(0.0), _needle_angle(1.0)
    cr.new_path()
    cr.arc(px, py, R_SCALE, a_lo - math.pi / 2, a_hi - math.pi / 2)
    cr.set_line_width(1.4)
    cr.set_source_rgb(*ink)
    cr.stroke()
    a9 = _needle_angle(needle_pos(9))
    cr.new_path()
    cr.arc(px, py, R_SCALE + 2.2, a_lo - math.pi / 2, a9 - math.pi / 2)
    cr.set_line_width(3.0)
    cr.set_source_rgb(0.72, 0.12, 0.08)
    cr.stroke()
    draw.set_font(cr, draw.SANS, 12.5)
    for db, label in GR_MARKS:
        a = _needle_angle(needle_pos(db))
        r1 = R_SCALE + (7.0 if label else 4.5)
        x0, y0 = layout.polar(px, py, R_SCALE, a)
        x1, y1 = layout.polar(px, py, r1, a)
        cr.move_to(x0, y0)
        cr.line_to(x1, y1)
        cr.set_line_width(1.5 if label else 1.0)
        cr.set_source_rgb(*ink)
        cr.stroke()
        if label:
            lx, ly = layout.polar(px, py, R_SCALE + 16.5, a)
            col = (0.65, 0.10, 0.06) if db > 9 else ink
            draw.printed_text(cr, label, lx, ly, col, valign="middle")
    draw.set_font(cr, draw.SANS, 10.5)
    draw.printed_text(cr, "GR", 16, fh - 10, ink, align="left", tracking=1.0)
    draw.printed_text(cr, "dB", fw - 16, fh - 10, ink, align="right", tracking=1.0)
    draw.set_font(cr, draw.SANS, 8.5)
    draw.printed_text(cr, "TARNWICK", px, fh - 9, (0.45, 0.38, 0.28), tracking=1.5)
    cr.restore()
    return surf


def _glass(cr, fw, fh):
    # inner shadow of the bezel on the face, and a glass reflection
    fx, fy, fw2, fh2 = 4, 4, fw - 8, fh - 8
    cr.save()
    draw.rounded_rect(cr, fx, fy, fw2, fh2, 3.5)
    cr.clip()
    grad = draw.cairo.LinearGradient(0, fy, 0, fy + 9)
    grad.add_color_stop_rgba(0, 0, 0, 0, 0.55)
    grad.add_color_stop_rgba(1, 0, 0, 0, 0)
    cr.rectangle(fx, fy, fw2, 9)
    cr.set_source(grad)
    cr.fill()
    cr.move_to(fx, fy)
    cr.line_to(fx + fw2 * 0.55, fy)
    cr.line_to(fx + fw2 * 0.35, fy + fh2)
    cr.line_to(fx, fy + fh2)
    cr.close_path()
    cr.set_source_rgba(1, 1, 1, 0.07)
    cr.fill()
    cr.restore()


def gr_meter():
    """GRMeter.png: 9 frames of 220 x 58; frame 0 at rest, frame 8 at 18 dB or more."""
    fw, fh = layout.GR_FRAME
    face = _face(fw, fh)
    frames = []
    for f in range(layout.GR_FRAMES):
        pos = 1.0 - f / 8.0
        surf, cr = draw.surface(fw, fh)
        cr.set_source_surface(face)
        cr.paint()
        cr.save()
        draw.rounded_rect(cr, 4, 4, fw - 8, fh - 8, 3.5)
        cr.clip()
        px, py = PIVOT
        a = _needle_angle(pos)
        x1, y1 = layout.polar(px, py, R_SCALE + 9, a)
        x0, y0 = layout.polar(px, py, 100, a)
        cr.move_to(x0 + 1.5, y0 + 2)
        cr.line_to(x1 + 1.5, y1 + 2)
        cr.set_line_width(1.8)
        cr.set_source_rgba(0.3, 0.2, 0.05, 0.30)
        cr.stroke()
        cr.move_to(x0, y0)
        cr.line_to(x1, y1)
        cr.set_line_width(1.6)
        cr.set_source_rgb(0.08, 0.07, 0.06)
        cr.stroke()
        cr.restore()
        _glass(cr, fw, fh)
        frames.append(np.round(draw.to_array(surf) * 255).astype(np.uint8))
    return np.concatenate(frames, axis=0)


LED_COLOURS = [(0.25, 0.95, 0.35), (0.55, 1.0, 0.25), (1.0, 0.85, 0.15),
               (1.0, 0.55, 0.10), (1.0, 0.18, 0.10)]


def thresh_meter():
    """ThreshMeter.png: 11 frames of 54 x 60; frame 0 dark, frame 10 fully lit.

    Five segments, bottom to top, each fading in over two frames."""
    fw, fh = layout.THRESH_FRAME
    frames = []
    n = len(LED_COLOURS)
    seg_h, gap = 7.4, 2.6
    top = (fh - (n * seg_h + (n - 1) * gap)) / 2
    for f in range(layout.THRESH_FRAMES):
        surf, cr = draw.surface(fw, fh)
        _bezel(cr, fw, fh, (0.04, 0.04, 0.05), (0.20, 0.21, 0.23))
        draw.rounded_rect(cr, 4, 4, fw - 8, fh - 8, 3)
        cr.set_source_rgb(0.025, 0.025, 0.03)
        cr.fill()
        for k in range(n):
            level = min(1.0, max(0.0, f / 2.0 - k))
            y = top + (n - 1 - k) * (seg_h + gap)
            x0, w0 = 14, fw - 28
            colour = LED_COLOURS[k]
            if level > 0:
                halo = draw.glow(fw, fh, lambda c: c.rectangle(x0, y, w0, seg_h), 4, colour, 0.8 * level)
                cr.save()
                draw.rounded_rect(cr, 4, 4, fw - 8, fh - 8, 3)
                cr.clip()
                cr.set_source_surface(halo)
                cr.paint()
                cr.restore()
            off = tuple(c * 0.16 for c in colour)
            on = draw.lerp(colour, (1, 1, 1), 0.25)
            col = draw.lerp(off, on, level)
            draw.rounded_rect(cr, x0, y, w0, seg_h, 1.5)
            cr.set_source_rgb(*col)
            cr.fill()
            cr.rectangle(x0 + 1, y + 1, w0 - 2, 2)
            cr.set_source_rgba(1, 1, 1, 0.10 + 0.25 * level)
            cr.fill()
        # glass
        cr.move_to(4, 4)
        cr.line_to(fw * 0.7, 4)
        cr.line_to(fw * 0.3, fh - 4)
        cr.line_to(4, fh - 4)
        cr.close_path()
        cr.set_source_rgba(1, 1, 1, 0.05)
        cr.fill()
        frames.append(np.round(draw.to_array(surf) * 255).astype(np.uint8))
    return np.concatenate(frames, axis=0)
