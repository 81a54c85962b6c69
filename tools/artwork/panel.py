"""The faceplate (Background.png) and the about panel (About.png)."""
import math

import numpy as np

import draw
import layout
from layout import SCALE, polar, s

W, H = layout.PANEL_W * SCALE, layout.PANEL_H * SCALE

PAINT = np.array([0.215, 0.245, 0.285], np.float32)    # blue-grey enamel
LEGEND = (0.93, 0.91, 0.85)                            # ivory legends
LEGEND_DIM = (0.80, 0.79, 0.74)
ACCENT = (0.86, 0.70, 0.42)                            # brass accent

# Scale legends per knob: (value shown, label or None for a minor tick)
SCALES = {
    "Gain": [(-36, "-36"), (-30, None), (-20, "-20"), (-10, "-10"), (-5, "-5"),
             (-2, None), (0, "0"), (2, None), (5, "+5"), (10, "+10"), (20, "+20"),
             (30, None), (36, "+36")],
    "Ratio": [(2, "2"), (2.5, "2.5"), (3, "3"), (5.5, "5.5"), (7, "7"), (10, "10"),
              (20, "20"), (30, "30"), ("end", "\u221e")],
    "Attack": [(0.2, ".2"), (0.3, None), (0.5, ".5"), (0.7, None), (1, "1"), (1.5, None),
               (2, "2"), (3, None), (5, "5"), (7, None), (10, "10"), (15, None), (20, "20")],
    "Release": [(0.1, ".1"), (0.15, None), (0.2, ".2"), (0.3, None), (0.5, ".5"), (0.7, None),
                (1, "1"), (1.2, None), (1.5, "1.5"), (1.7, None), (2, "2")],
    "Output": [("start", "-\u221e"), (-20, "-20"), (-15, None), (-10, "-10"), (-5, "-5"),
               (-2, None), (0, "0"), (2, None), (5, "+5"), (10, None), (18, "+18")],
}
UNITS = {"Gain": "dB", "Ratio": "", "Attack": "ms", "Release": "s", "Output": "dB"}
NAMES = {"Gain": "GAIN", "Ratio": "RATIO", "Attack": "ATTACK", "Release": "RELEASE",
         "Output": "OUTPUT"}


def _scale_value(name, v):
    if v == "start":
        return 0.0
    if v == "end":
        return 1.0
    return layout.value_for(name, v)


def _paint_texture(seed):
    """Enamel on steel: soft light falloff, large mottling, fine grain."""
    g = draw.rng(seed)
    y, x = np.mgrid[0:H, 0:W].astype(np.float32)
    light = 1.0 + 0.07 * (1 - y / H) - 0.05 * ((x - W * 0.45) / W) ** 2
    mottle = draw.blur(g.normal(0, 1, (H // 8 + 1, W // 8 + 1)).astype(np.float32), 3)
    mottle = np.kron(mottle, np.ones((8, 8), np.float32))[:H, :W]
    mottle = draw.blur(mottle, 4) * 0.9
    grain = g.normal(0, 1, (H, W)).astype(np.float32)
    grain = draw.blur(grain, 1) * 0.75
    lum = light * (1 + 0.012 * mottle)
    rgb = PAINT[None, None, :] * lum[..., None] + (grain * 0.0045)[..., None]
    return np.clip(rgb, 0, 1)


def _screw(cr, x, y, r, angle):
    sh = draw.soft_shadow(W, H, lambda c: c.arc(x, y + 1.5, r + 1, 0, 2 * math.pi), 2, alpha=0.7)
    cr.set_source_surface(sh)
    cr.paint()
    grad = draw.cairo.RadialGradient(x - r * 0.4, y - r * 0.5, r * 0.1, x, y, r * 1.1)
    grad.add_color_stop_rgb(0, 0.92, 0.92, 0.90)
    grad.add_color_stop_rgb(0.6, 0.60, 0.61, 0.62)
    grad.add_color_stop_rgb(1, 0.30, 0.31, 0.33)
    cr.arc(x, y, r, 0, 2 * math.pi)
    cr.set_source(grad)
    cr.fill()
    # Pozidriv-ish cross slot
    for a in (angle, angle + math.pi / 2):
        dx, dy = math.cos(a) * r * 0.62, math.sin(a) * r * 0.62
        cr.move_to(x - dx, y - dy)
        cr.line_to(x + dx, y + dy)
    cr.set_line_width(r * 0.28)
    cr.set_source_rgba(0.12, 0.12, 0.13, 0.9)
    cr.stroke()
    cr.arc(x, y, r, 0, 2 * math.pi)
    cr.set_line_width(0.8)
    cr.set_source_rgba(0, 0, 0, 0.5)
    cr.stroke()


def _recess(cr, x, y, w, h, r, depth=0.55):
    """A pocket milled into the panel: dark inside, lit lower lip."""
    draw.rounded_rect(cr, x, y, w, h, r)
    cr.set_source_rgba(0, 0, 0, 0.22 * depth / 0.55)
    cr.fill()
    # inner shadow from the top edge
    grad = draw.cairo.LinearGradient(0, y, 0, y + 8)
    grad.add_color_stop_rgba(0, 0, 0, 0, 0.45 * depth / 0.55)
    grad.add_color_stop_rgba(1, 0, 0, 0, 0)
    draw.rounded_rect(cr, x, y, w, h, r)
    cr.set_source(grad)
    cr.fill()
    # lower lip highlight
    cr.save()
    draw.rounded_rect(cr, x, y, w, h, r)
    cr.clip()
    draw.rounded_rect(cr, x - 1, y - 1.6, w + 2, h + 1.6, r)
    cr.set_line_width(1.4)
    cr.set_source_rgba(0, 0, 0, 0.35)
    cr.stroke()
    cr.restore()
    cr.new_path()
    cr.move_to(x + r, y + h + 0.7)
    cr.line_to(x + w - r, y + h + 0.7)
    cr.set_line_width(1.2)
    cr.set_source_rgba(1, 1, 1, 0.16)
    cr.stroke()


def _knob_scale(cr, name):
    cx, cy = layout.knob_centre(name)
    draw.set_font(cr, draw.SANS, 15)
    for v, label in SCALES[name]:
        t = _scale_value(name, v)
        a = layout.knob_angle(t)
        major = label is not None
        r0, r1 = (59.0, 66.0) if major else (59.5, 63.5)
        x0, y0 = polar(cx, cy, r0, a)
        x1, y1 = polar(cx, cy, r1, a)
        cr.move_to(x0, y0 + 0.9)
        cr.line_to(x1, y1 + 0.9)
        cr.set_source_rgba(0, 0, 0, 0.45)
        cr.set_line_width(2.6 if major else 2.0)
        cr.stroke()
        cr.move_to(x0, y0)
        cr.line_to(x1, y1)
        cr.set_source_rgb(*LEGEND)
        cr.set_line_width(2.0 if major else 1.4)
        cr.stroke()
        if major:
            # labels sit on a ring; push sideways-facing ones out a little
            rl = 75.0 + 4.0 * abs(math.sin(a)) * (len(label) / 3.0)
            lx, ly = polar(cx, cy, rl, a)
            draw.engraved_text(cr, label, lx, ly, LEGEND, valign="middle", depth=0.8,
                               light=(1, 1, 1, 0.08), dark=(0, 0, 0, 0.45))
    # fine arc joining the ticks
    cr.new_path()
    cr.arc(cx, cy, 59.0, layout.ROT_START - math.pi / 2, layout.ROT_END - math.pi / 2)
    cr.set_line_width(1.1)
    cr.set_source_rgba(*LEGEND, 0.55)
    cr.stroke()
    # name above, unit at the bottom gap
    draw.set_font(cr, draw.SANS, 21)
    draw.engraved_text(cr, NAMES[name], cx, 40, LEGEND, tracking=3.0, depth=1.0,
                       light=(1, 1, 1, 0.08), dark=(0, 0, 0, 0.5))
    draw.set_font(cr, draw.SANS, 14)
    draw.printed_text(cr, UNITS[name], cx, cy + 70, LEGEND_DIM, valign="middle", tracking=1.0)


def background():
    """Background.png: 2080 x 238 faceplate, returned as a cairo surface."""
    tex = _paint_texture(7)
    arr = np.concatenate([tex, np.ones((H, W, 1), np.float32)], axis=2)
    surf = draw.from_array(arr)
    cr = draw.cairo.Context(surf)

    # panel edges: rolled top edge catching light, bottom shadow
    grad = draw.cairo.LinearGradient(0, 0, 0, 10)
    grad.add_color_stop_rgba(0, 1, 1, 1, 0.22)
    grad.add_color_stop_rgba(0.25, 1, 1, 1, 0.05)
    grad.add_color_stop_rgba(1, 1, 1, 1, 0)
    cr.rectangle(0, 0, W, 10)
    cr.set_source(grad)
    cr.fill()
    grad = draw.cairo.LinearGradient(0, H - 12, 0, H)
    grad.add_color_stop_rgba(0, 0, 0, 0, 0)
    grad.add_color_stop_rgba(1, 0, 0, 0, 0.45)
    cr.rectangle(0, H - 12, W, 12)
    cr.set_source(grad)
    cr.fill()
    for x0 in (0, W - 6):
        grad = draw.cairo.LinearGradient(x0, 0, x0 + 6, 0)
        a0, a1 = (0.35, 0) if x0 == 0 else (0, 0.35)
        grad.add_color_stop_rgba(0, 0, 0, 0, a0)
        grad.add_color_stop_rgba(1, 0, 0, 0, a1)
        cr.rectangle(x0, 0, 6, H)
        cr.set_source(grad)
        cr.fill()

    # mounting screws at the ends
    for i, (x, y) in enumerate(((26, 30), (26, H - 30), (W - 15, 30), (W - 15, H - 30))):
        _screw(cr, x, y, 8.5 if x > W / 2 else 9.5, 0.3 + 0.7 * i)

    # --- power section
    px, py, pw, ph = s(layout.POWER)
    draw.set_font(cr, draw.SANS, 21)
    draw.engraved_text(cr, "POWER", px + pw / 2, 40, LEGEND, tracking=3.0,
                       light=(1, 1, 1, 0.08), dark=(0, 0, 0, 0.5))
    draw.set_font(cr, draw.SANS, 15)
    tx = px + 58     # toggle centre in the switch picture
    draw.engraved_text(cr, "ON", tx - 27, py + 26, LEGEND_DIM, align="right", tracking=1.5,
                       valign="middle", light=(1, 1, 1, 0.06), dark=(0, 0, 0, 0.45))
    draw.engraved_text(cr, "OFF", tx - 27, py + ph - 22, LEGEND_DIM, align="right", tracking=1.5,
                       valign="middle", light=(1, 1, 1, 0.06), dark=(0, 0, 0, 0.45))

    # section divider after the power switch
    for dx, col in ((0, (0, 0, 0, 0.45)), (1.5, (1, 1, 1, 0.09))):
        cr.move_to(272 + dx, 34)
        cr.line_to(272 + dx, H - 34)
        cr.set_line_width(1.5)
        cr.set_source_rgba(*col)
        cr.stroke()

    # --- limit / link
    for rect, label in ((layout.LIMIT, "LIMIT"), (layout.LINK, "LINK")):
        x, y, w, h = s(rect)
        draw.set_font(cr, draw.SANS, 19)
        draw.engraved_text(cr, label, x + w / 2, 40, LEGEND, tracking=2.5,
                           light=(1, 1, 1, 0.08), dark=(0, 0, 0, 0.5))
    # caption under the pair
    lx = s(layout.LIMIT)[0] + 40
    rx = s(layout.LINK)[0] + 40
    yb = 172
    cr.move_to(lx, yb - 10)
    cr.line_to(lx, yb)
    cr.line_to(rx, yb)
    cr.line_to(rx, yb - 10)
    cr.set_line_width(1.4)
    cr.set_source_rgba(*LEGEND_DIM, 0.8)
    cr.stroke()
    draw.set_font(cr, draw.SANS, 14)
    draw.engraved_text(cr, "DETECTOR", (lx + rx) / 2, yb + 20, LEGEND_DIM, tracking=2.0,
                       light=(1, 1, 1, 0.05), dark=(0, 0, 0, 0.4))

    # --- knobs
    for name in layout.KNOBS:
        _knob_scale(cr, name)

    # --- external side-chain
    x, y, w, h = s(layout.EXTSC)
    draw.set_font(cr, draw.SANS, 19)
    draw.engraved_text(cr, "EXT SC", x + w / 2, 40, LEGEND, tracking=2.5,
                       light=(1, 1, 1, 0.08), dark=(0, 0, 0, 0.5))
    draw.set_font(cr, draw.SANS, 14)
    draw.engraved_text(cr, "KEY IN", x + w / 2, 190, LEGEND_DIM, tracking=2.0,
                       light=(1, 1, 1, 0.05), dark=(0, 0, 0, 0.4))

    # --- meter window
    gx, gy, gw, gh = s(layout.GR_METER)
    tx_, ty_, tw_, th_ = s(layout.THRESH_METER)
    _recess(cr, gx - 8, gy - 8, (tx_ + tw_) - gx + 16, max(gy + gh, ty_ + th_) - gy + 16, 10)
    draw.set_font(cr, draw.SANS, 17)
    draw.engraved_text(cr, "GAIN REDUCTION", gx + gw / 2, gy - 20, LEGEND, tracking=2.2,
                       light=(1, 1, 1, 0.08), dark=(0, 0, 0, 0.5))
    draw.engraved_text(cr, "THR", tx_ + tw_ / 2, gy - 20, LEGEND, tracking=1.5,
                       light=(1, 1, 1, 0.08), dark=(0, 0, 0, 0.5))

    # --- nameplate (the about trigger sits over it)
    _nameplate(cr)
    return surf


def _brushed(w, h, seed, base=0.74):
    g = draw.rng(seed)
    streak = g.normal(0, 1, (h, 1)).astype(np.float32)
    streak = draw.blur(np.repeat(streak, 4, axis=1), 1)[:, :1]
    fine = g.normal(0, 1, (h, w)).astype(np.float32)
    fine = draw.blur(fine, 1)
    # streaks run horizontally: average along x
    k = 24
    c = np.cumsum(np.pad(fine, ((0, 0), (k, k)), mode="wrap"), axis=1)
    fine = (c[:, 2 * k:] - c[:, :-2 * k])[:, :w] / (2 * k)
    y = np.arange(h, dtype=np.float32)[:, None] / h
    lum = base + 0.05 * (1 - y) + 0.03 * streak + 0.08 * fine
    lum = np.broadcast_to(lum, (h, w))
    rgb = np.stack([lum * 0.99, lum, lum * 1.02], axis=2)
    return np.clip(rgb, 0, 1)


def _nameplate(cr):
    ax, ay, aw, ah = s(layout.ABOUT_TRIGGER)
    x, y, w, h = ax - 8, ay + 6, aw + 8, ah - 12
    # shadow then a brushed aluminium plate
    sh = draw.soft_shadow(W, H, lambda c: draw.rounded_rect(c, x, y + 3, w, h, 8), 4, alpha=0.7)
    cr.set_source_surface(sh)
    cr.paint()
    plate = _brushed(int(w), int(h), 21)
    pa = np.concatenate([plate, np.ones(plate.shape[:2] + (1,), np.float32)], axis=2)
    ps = draw.from_array(pa)
    cr.save()
    draw.rounded_rect(cr, x, y, w, h, 8)
    cr.clip()
    cr.set_source_surface(ps, x, y)
    cr.paint()
    # bevelled edge
    draw.rounded_rect(cr, x + 1, y + 1, w - 2, h - 2, 7)
    cr.set_line_width(2)
    grad = draw.cairo.LinearGradient(0, y, 0, y + h)
    grad.add_color_stop_rgba(0, 1, 1, 1, 0.7)
    grad.add_color_stop_rgba(1, 0, 0, 0, 0.35)
    cr.set_source(grad)
    cr.stroke()
    cr.restore()
    ink = (0.10, 0.11, 0.13)
    cx = x + w / 2
    # emblem: a sword's cross-guard with curled quillons
    _emblem(cr, cx, y + 40, 1.0, ink)
    draw.set_font(cr, draw.SANS, 33)
    draw.engraved_text(cr, "QUILLON", cx, y + 96, ink, tracking=4.0, depth=0.7,
                       light=(1, 1, 1, 0.55), dark=(0, 0, 0, 0.0))
    draw.set_font(cr, draw.SANS_BOLD, 40, bold=True)
    draw.engraved_text(cr, "VX-3", cx, y + 140, (0.62, 0.10, 0.08), tracking=2.0, depth=0.7,
                       light=(1, 1, 1, 0.55), dark=(0, 0, 0, 0.0))
    cr.move_to(x + 22, y + 154)
    cr.line_to(x + w - 22, y + 154)
    cr.set_line_width(1.2)
    cr.set_source_rgba(*ink, 0.7)
    cr.stroke()
    draw.set_font(cr, draw.SANS, 13.5)
    draw.engraved_text(cr, "TARNWICK AUDIO", cx, y + 172, ink, tracking=2.6, depth=0.6,
                       light=(1, 1, 1, 0.5), dark=(0, 0, 0, 0.0))


def _emblem(cr, cx, cy, k, colour):
    """Cross-guard mark: a bar with down-curled ends over a short blade."""
    cr.save()
    cr.translate(cx, cy)
    cr.scale(k, k)
    cr.set_line_cap(1)
    cr.set_line_join(1)
    # guard
    cr.move_to(-30, 4)
    cr.curve_to(-34, -4, -26, -10, -18, -5)
    cr.curve_to(-10, 0, 10, 0, 18, -5)
    cr.curve_to(26, -10, 34, -4, 30, 4)
    cr.set_line_width(4.0)
    cr.set_source_rgb(*colour)
    cr.stroke()
    # grip and pommel above, blade below
    cr.move_to(0, -4)
    cr.line_to(0, -17)
    cr.set_line_width(4.0)
    cr.stroke()
    cr.arc(0, -20, 3.6, 0, 2 * math.pi)
    cr.fill()
    cr.move_to(-4, 0)
    cr.line_to(0, 16)
    cr.line_to(4, 0)
    cr.close_path()
    cr.fill()
    cr.restore()


def about():
    """About.png: 2080 x 238 about panel.  The editor draws the version text
    at (900, 15) on screen, so the top right corner is kept clear and dark."""
    surf, cr = draw.surface(W, H)
    # flat charcoal: a gradient would band in the palette this picture needs
    cr.rectangle(0, 0, W, H)
    cr.set_source_rgb(0.066, 0.070, 0.078)
    cr.fill()
    # hairline frame, left open behind the version text (top right)
    vx, vy = (v * layout.SCALE for v in layout.VERSION_LABEL_POS)
    cr.save()
    cr.rectangle(0, 0, W, H)
    cr.rectangle(vx - 40, 0, W - vx + 40, vy + 50)
    cr.set_fill_rule(draw.cairo.FILL_RULE_EVEN_ODD)
    cr.clip()
    draw.rounded_rect(cr, 12.5, 12.5, W - 25, H - 25, 8)
    cr.set_line_width(1.0)
    cr.set_source_rgba(*ACCENT, 0.35)
    cr.stroke()
    cr.restore()
    # emblem and name
    _emblem(cr, 150, 112, 2.2, ACCENT)
    draw.set_font(cr, draw.SANS, 64)
    draw.printed_text(cr, "QUILLON", 270, 112, LEGEND, align="left", tracking=9.0)
    w = draw.text_width(cr, "QUILLON", 9.0)
    draw.set_font(cr, draw.SANS_BOLD, 62, bold=True)
    draw.printed_text(cr, "VX-3", 270 + w + 26, 112, (0.80, 0.16, 0.11), align="left", tracking=3.0)
    draw.set_font(cr, draw.SANS, 24)
    draw.printed_text(cr, "FEEDBACK VCA COMPRESSOR", 272, 158, LEGEND_DIM, align="left", tracking=5.0)
    draw.set_font(cr, draw.SANS, 19)
    draw.printed_text(cr, "TARNWICK AUDIO", 272, 196, ACCENT, align="left", tracking=5.0)
    # divider
    cr.move_to(1000, 50)
    cr.line_to(1000, H - 50)
    cr.set_line_width(1.0)
    cr.set_source_rgba(*LEGEND_DIM, 0.35)
    cr.stroke()
    # credits
    lines = [
        ("Designed and built by Tarnwick Audio.", LEGEND),
        ("Circuit model, DSP and panel artwork by the Tarnwick Audio team.", LEGEND_DIM),
        ("Source Sans Pro typeface \u00a9 Adobe, under the SIL Open Font License 1.1.", LEGEND_DIM),
        ("\u00a9 Tarnwick Audio. All rights reserved.", LEGEND_DIM),
    ]
    draw.set_font(cr, draw.SANS, 21)
    for i, (text, col) in enumerate(lines):
        draw.printed_text(cr, text, 1040, 86 + i * 34, col, align="left")
    draw.set_font(cr, draw.SANS, 17)
    draw.printed_text(cr, "Click anywhere to return to the panel", W - 40, H - 32,
                      (0.45, 0.45, 0.44), align="right", tracking=1.0)
    return surf
