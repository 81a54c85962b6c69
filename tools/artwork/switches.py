"""The Power toggle and the three illuminated push buttons."""
import math

import numpy as np

import draw
import layout

AMBER = (1.0, 0.62, 0.16)
RED = (1.0, 0.20, 0.10)
ICE = (0.55, 0.80, 1.0)


def _chrome_ring(cr, x, y, r0, r1):
    grad = draw.cairo.LinearGradient(x - r1, y - r1, x + r1 * 0.6, y + r1)
    grad.add_color_stop_rgb(0, 0.95, 0.95, 0.95)
    grad.add_color_stop_rgb(0.45, 0.55, 0.56, 0.58)
    grad.add_color_stop_rgb(0.7, 0.80, 0.80, 0.82)
    grad.add_color_stop_rgb(1, 0.28, 0.29, 0.31)
    cr.new_path()
    cr.arc(x, y, r1, 0, 2 * math.pi)
    cr.arc_negative(x, y, r0, 2 * math.pi, 0)
    cr.set_source(grad)
    cr.fill()
    cr.arc(x, y, r1, 0, 2 * math.pi)
    cr.set_line_width(0.8)
    cr.set_source_rgba(0, 0, 0, 0.6)
    cr.stroke()


def _toggle(cr, fw, fh, x, y, up):
    # shadow of the mounting nut
    sh = draw.soft_shadow(fw, fh, lambda c: c.arc(x, y + 3, 21, 0, 2 * math.pi), 3, alpha=0.7)
    cr.set_source_surface(sh)
    cr.paint()
    # hex nut
    cr.new_path()
    for k in range(6):
        a = math.pi / 6 + k * math.pi / 3
        cr.line_to(x + 20 * math.cos(a), y + 20 * math.sin(a))
    cr.close_path()
    grad = draw.cairo.LinearGradient(x - 20, y - 20, x + 20, y + 20)
    grad.add_color_stop_rgb(0, 0.88, 0.88, 0.88)
    grad.add_color_stop_rgb(0.5, 0.52, 0.53, 0.55)
    grad.add_color_stop_rgb(1, 0.25, 0.25, 0.27)
    cr.set_source(grad)
    cr.fill_preserve()
    cr.set_line_width(0.8)
    cr.set_source_rgba(0, 0, 0, 0.6)
    cr.stroke()
    # threaded bushing
    grad = draw.cairo.RadialGradient(x - 4, y - 5, 1, x, y, 13)
    grad.add_color_stop_rgb(0, 0.95, 0.95, 0.95)
    grad.add_color_stop_rgb(0.7, 0.45, 0.46, 0.48)
    grad.add_color_stop_rgb(1, 0.20, 0.20, 0.22)
    cr.arc(x, y, 12.5, 0, 2 * math.pi)
    cr.set_source(grad)
    cr.fill()
    cr.arc(x, y, 7, 0, 2 * math.pi)
    cr.set_source_rgb(0.05, 0.05, 0.06)
    cr.fill()
    # bat handle: tapered chrome lever with a ball tip
    d = -1 if up else 1
    tip_y = y + d * 40
    sh = draw.soft_shadow(fw, fh, lambda c: (c.move_to(x - 4, y), c.line_to(x - 7, tip_y),
                                             c.line_to(x + 7, tip_y), c.line_to(x + 4, y),
                                             c.close_path()), 3, offset=(3, 5), alpha=0.55)
    cr.set_source_surface(sh)
    cr.paint()
    cr.new_path()
    cr.move_to(x - 4.5, y)
    cr.line_to(x - 6.5, tip_y)
    cr.line_to(x + 6.5, tip_y)
    cr.line_to(x + 4.5, y)
    cr.close_path()
    grad = draw.cairo.LinearGradient(x - 7, 0, x + 7, 0)
    grad.add_color_stop_rgb(0, 0.35, 0.35, 0.37)
    grad.add_color_stop_rgb(0.3, 0.98, 0.98, 0.98)
    grad.add_color_stop_rgb(0.55, 0.62, 0.63, 0.65)
    grad.add_color_stop_rgb(1, 0.22, 0.22, 0.24)
    cr.set_source(grad)
    cr.fill()
    grad = draw.cairo.RadialGradient(x - 3, tip_y - 3, 1, x, tip_y, 9)
    grad.add_color_stop_rgb(0, 1, 1, 1)
    grad.add_color_stop_rgb(0.5, 0.68, 0.69, 0.71)
    grad.add_color_stop_rgb(1, 0.25, 0.25, 0.27)
    cr.arc(x, tip_y, 8.5, 0, 2 * math.pi)
    cr.set_source(grad)
    cr.fill()


def _jewel(cr, fw, fh, x, y, lit, colour=RED):
    sh = draw.soft_shadow(fw, fh, lambda c: c.arc(x, y + 3, 19, 0, 2 * math.pi), 3, alpha=0.7)
    cr.set_source_surface(sh)
    cr.paint()
    if lit:
        halo = draw.glow(fw, fh, lambda c: c.arc(x, y, 14, 0, 2 * math.pi), 9, colour, 0.9)
        cr.set_source_surface(halo)
        cr.paint()
    _chrome_ring(cr, x, y, 13.5, 19.5)
    # faceted lens
    base = colour if lit else tuple(c * 0.22 for c in colour)
    grad = draw.cairo.RadialGradient(x - 3, y - 4, 1, x, y, 14)
    if lit:
        grad.add_color_stop_rgb(0, 1.0, 0.96, 0.85)
        grad.add_color_stop_rgb(0.35, *draw.lerp(base, (1, 1, 1), 0.35))
        grad.add_color_stop_rgb(1, *[c * 0.75 for c in base])
    else:
        grad.add_color_stop_rgb(0, *draw.lerp(base, (1, 1, 1), 0.12))
        grad.add_color_stop_rgb(1, *[c * 0.45 for c in base])
    cr.arc(x, y, 13.5, 0, 2 * math.pi)
    cr.set_source(grad)
    cr.fill()
    # facets
    for k in range(8):
        a = k * math.pi / 4
        cr.move_to(x + 5 * math.cos(a), y + 5 * math.sin(a))
        cr.line_to(x + 13.5 * math.cos(a + math.pi / 8), y + 13.5 * math.sin(a + math.pi / 8))
    cr.set_line_width(0.9)
    cr.set_source_rgba(1, 1, 1, 0.22 if lit else 0.10)
    cr.stroke()
    # glint of light on the lens
    cr.arc(x - 4.5, y - 5.5, 3.2, 0, 2 * math.pi)
    cr.set_source_rgba(1, 1, 1, 0.75 if lit else 0.45)
    cr.fill()


def power_switch():
    """PowerSwitch.png: 176 x 204, top row on, bottom row off."""
    fw, fh = layout.POWER_FRAME
    out = np.zeros((fh * 2, fw, 4), np.uint8)
    for row, on in ((0, True), (1, False)):
        surf, cr = draw.surface(fw, fh)
        _toggle(cr, fw, fh, 58, 51, up=on)
        _jewel(cr, fw, fh, 130, 51, lit=on)
        out[row * fh:(row + 1) * fh] = np.round(draw.to_array(surf) * 255).astype(np.uint8)
    return out


def _push_button(fw, fh, lit, colour):
    surf, cr = draw.surface(fw, fh)
    x, y = fw / 2.0, fh / 2.0
    b = 25.0       # half size of the bezel
    c = 19.0       # half size of the lens
    sh = draw.soft_shadow(fw, fh, lambda k: draw.rounded_rect(k, x - b, y - b + 3, 2 * b, 2 * b, 7),
                          3, alpha=0.75)
    cr.set_source_surface(sh)
    cr.paint()
    if lit:
        halo = draw.glow(fw, fh, lambda k: draw.rounded_rect(k, x - c, y - c, 2 * c, 2 * c, 5),
                         8, colour, 0.75)
        cr.set_source_surface(halo)
        cr.paint()
    # bezel: black satin with a lit top edge
    draw.rounded_rect(cr, x - b, y - b, 2 * b, 2 * b, 7)
    grad = draw.cairo.LinearGradient(0, y - b, 0, y + b)
    grad.add_color_stop_rgb(0, 0.30, 0.31, 0.33)
    grad.add_color_stop_rgb(0.15, 0.12, 0.12, 0.13)
    grad.add_color_stop_rgb(1, 0.05, 0.05, 0.06)
    cr.set_source(grad)
    cr.fill()
    draw.rounded_rect(cr, x - b + 0.5, y - b + 0.5, 2 * b - 1, 2 * b - 1, 6.5)
    cr.set_line_width(1.0)
    cr.set_source_rgba(0, 0, 0, 0.8)
    cr.stroke()
    # lens
    draw.rounded_rect(cr, x - c, y - c, 2 * c, 2 * c, 5)
    grad = draw.cairo.RadialGradient(x, y - 4, 2, x, y, c * 1.5)
    if lit:
        grad.add_color_stop_rgb(0, 1.0, 0.97, 0.88)
        grad.add_color_stop_rgb(0.35, *draw.lerp(colour, (1, 1, 1), 0.25))
        grad.add_color_stop_rgb(1, *[v * 0.70 for v in colour])
    else:
        dim = tuple(v * 0.06 + 0.09 for v in colour)
        grad.add_color_stop_rgb(0, *draw.lerp(dim, (1, 1, 1), 0.08))
        grad.add_color_stop_rgb(1, *[v * 0.55 for v in dim])
    cr.set_source(grad)
    cr.fill()
    # lens gloss: a soft band across the top
    draw.rounded_rect(cr, x - c + 2, y - c + 2, 2 * c - 4, c * 0.8, 4)
    grad = draw.cairo.LinearGradient(0, y - c, 0, y - c * 0.2)
    grad.add_color_stop_rgba(0, 1, 1, 1, 0.45 if lit else 0.20)
    grad.add_color_stop_rgba(1, 1, 1, 1, 0.0)
    cr.set_source(grad)
    cr.fill()
    draw.rounded_rect(cr, x - c, y - c, 2 * c, 2 * c, 5)
    cr.set_line_width(1.0)
    cr.set_source_rgba(0, 0, 0, 0.55)
    cr.stroke()
    return np.round(draw.to_array(surf) * 255).astype(np.uint8)


def push_button(colours):
    """Two rows (top: off, bottom: on -- these switches are drawn inverted),
    one column per lamp colour."""
    fw, fh = layout.BUTTON_FRAME
    out = np.zeros((fh * 2, fw * len(colours), 4), np.uint8)
    for col, colour in enumerate(colours):
        out[0:fh, col * fw:(col + 1) * fw] = _push_button(fw, fh, False, colour)
        out[fh:2 * fh, col * fw:(col + 1) * fw] = _push_button(fw, fh, True, colour)
    return out
