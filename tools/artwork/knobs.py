"""Film strips of the five rotary knobs.

Each knob: a black satin body with a serrated grip ring, a spun-aluminium
centre cap (natural for the timing and ratio controls, red anodised for the
Gain/Output pair, which the right-button link couples) and a white index
line.  Lighting is fixed from above; what rotates with the value is the
index line and the serrations.  Frame i points at ROT_START + i/100 of the
travel, 101 frames stacked vertically.
"""
import math

import numpy as np
from PIL import Image

import draw
import layout
import quant

F = layout.KNOB_FRAME
C = F / 2.0
R_SHADOW = 55.0
R_GRIP = 55.0      # outer serrated ring
R_BODY = 47.5      # top face of the body
R_CAP = 24.0       # spun metal insert
N_SERRATIONS = 48
DITHER_STEP = 6.0   # ordered dither amplitude, in 8-bit levels

CAPS = {
    "Gain": ((0.78, 0.13, 0.09), 0.0),      # anodised red
    "Output": ((0.78, 0.13, 0.09), 0.0),
    "Ratio": ((0.80, 0.80, 0.81), 1.0),     # natural aluminium
    "Attack": ((0.80, 0.80, 0.81), 1.0),
    "Release": ((0.80, 0.80, 0.81), 1.0),
}


def _polar_grid():
    y, x = np.mgrid[0:F, 0:F].astype(np.float32) + 0.5
    dx, dy = x - C, y - C
    r = np.hypot(dx, dy)
    phi = np.arctan2(dx, -dy)      # JUCE angle: 0 at 12 o'clock, clockwise
    return r, phi


def _disc_alpha(r, radius):
    return np.clip(radius - r + 0.5, 0, 1)


def _static_layers(name):
    """Shadow + body (bottom) and the spun cap (top) as RGBA float arrays."""
    g = draw.rng(1000 + sum(map(ord, name)))
    r, phi = _polar_grid()

    # drop shadow
    sh_surf, cr = draw.surface(F, F)
    cr.arc(C + 1.5, C + 6, R_SHADOW - 1, 0, 2 * math.pi)
    cr.set_source_rgba(0, 0, 0, 1)
    cr.fill()
    sh = draw.blur(draw.to_array(sh_surf)[..., 3], 4) * 0.78
    # contact shadow, tighter and darker
    sh2_surf, cr = draw.surface(F, F)
    cr.arc(C + 0.5, C + 2.0, R_GRIP, 0, 2 * math.pi)
    cr.set_source_rgba(0, 0, 0, 1)
    cr.fill()
    sh = np.maximum(sh, draw.blur(draw.to_array(sh2_surf)[..., 3], 1) * 0.8)
    under = np.zeros((F, F, 4), np.float32)
    under[..., 3] = sh

    # body top face: satin black, brighter towards the top, faint grain
    light = np.cos(phi)                       # +1 at the top
    radial = np.clip((r - R_CAP) / (R_BODY - R_CAP), 0, 1)
    base = 0.075 + 0.030 * light * (0.4 + 0.6 * radial) + 0.015 * (1 - radial)
    base += 0.030 * np.clip(np.cos(2 * (phi + 0.35)), 0, 1) ** 2 * radial   # satin sheen
    grain = g.normal(0, 1, (F, F)).astype(np.float32)
    grain = draw.blur(grain, 1) * 0.010
    # soft sheen crescent where the domed face meets the light
    crescent = np.clip(np.cos(phi + 0.35), 0, 1) ** 3 * np.exp(-((r - (R_BODY - 6.5)) / 3.2) ** 2)
    base += 0.06 * crescent
    body = np.clip(base + grain, 0, 1)
    body_rgb = np.stack([body * 0.98, body, body * 1.04], axis=2)
    # bevel at the body edge (rim catching the light)
    rim = np.clip(1 - np.abs(r - (R_BODY - 1.2)) / 1.6, 0, 1)
    body_rgb += (rim * (0.10 + 0.22 * np.clip(light, 0, 1)))[..., None]
    a_body = _disc_alpha(r, R_BODY)

    layer_body = np.zeros((F, F, 4), np.float32)
    layer_body[..., :3] = np.clip(body_rgb, 0, 1)
    layer_body[..., 3] = a_body

    # spun cap
    tint, sat = CAPS[name]
    ring_noise = g.normal(0, 1, 400).astype(np.float32)
    ring_noise = np.convolve(ring_noise, np.ones(2) / 2, mode="same")
    ridx = np.clip((r * 8).astype(int), 0, 399)
    # anisotropic highlight of a spun surface lit from the upper left
    lobe = np.cos(2 * (phi + 0.35))
    spun = 0.50 + 0.26 * lobe + 0.07 * np.cos(4 * (phi + 0.35)) + 0.04 * ring_noise[ridx]
    spun += 0.08 * np.cos(phi) * (r / R_CAP)       # dished: top half catches more light
    spun = np.clip(spun, 0, 1)[..., None]
    tint = np.array(tint, np.float32)
    col = tint * (0.25 + 0.95 * spun) + (1.0 - sat) * 0.55 * spun ** 5
    # chamfer ring around the cap: dark below, bright above
    ch = np.clip(1 - np.abs(r - (R_CAP + 0.6)) / 1.5, 0, 1)
    col = col * (1 - ch[..., None]) + ch[..., None] * (0.28 + 0.45 * np.clip(light, 0, 1))[..., None]
    cap = np.zeros((F, F, 4), np.float32)
    cap[..., :3] = np.clip(col, 0, 1)
    cap[..., 3] = _disc_alpha(r, R_CAP + 1.6)
    return under, layer_body, cap


def _grip(cr, angle):
    """Serrated grip ring, rotated by `angle` (JUCE radians)."""
    # dark ring
    cr.arc(C, C, R_GRIP, 0, 2 * math.pi)
    cr.set_source_rgb(0.035, 0.035, 0.04)
    cr.fill()
    # teeth, shaded by their facing relative to the light from above
    step = 2 * math.pi / N_SERRATIONS
    for k in range(N_SERRATIONS):
        a0 = angle + k * step
        a1 = a0 + step * 0.55
        mid = (a0 + a1) / 2
        lit = 0.5 + 0.5 * math.cos(mid)
        shade = 0.075 + 0.15 * lit ** 1.5
        cr.new_path()
        # cairo angles: 0 = 3 o'clock; JUCE 0 = 12 o'clock
        cr.arc(C, C, R_GRIP - 1.0, a0 - math.pi / 2, a1 - math.pi / 2)
        cr.arc_negative(C, C, R_BODY - 1, a1 - math.pi / 2, a0 - math.pi / 2)
        cr.close_path()
        cr.set_source_rgb(shade, shade, shade * 1.04)
        cr.fill()
    # outer edge highlight
    for r0, col in ((R_GRIP - 0.6, (1, 1, 1, 0.10)),):
        cr.new_path()
        cr.arc(C, C, r0, math.pi * 1.1, math.pi * 1.9)
        cr.set_source_rgba(*col)
        cr.set_line_width(1.2)
        cr.stroke()


def _pointer(cr, angle):
    x0, y0 = layout.polar(C, C, R_CAP + 4.5, angle)
    x1, y1 = layout.polar(C, C, R_BODY - 3.0, angle)
    cr.set_line_cap(1)  # round
    # engraved groove
    cr.move_to(x0, y0 + 0.8)
    cr.line_to(x1, y1 + 0.8)
    cr.set_source_rgba(0, 0, 0, 0.8)
    cr.set_line_width(6.0)
    cr.stroke()
    cr.move_to(x0, y0)
    cr.line_to(x1, y1)
    cr.set_source_rgb(0.96, 0.95, 0.90)
    cr.set_line_width(4.2)
    cr.stroke()
    # a touch of sheen on the paint
    cr.move_to(x0, y0)
    cr.line_to(x1, y1)
    cr.set_source_rgba(1, 1, 1, 0.5)
    cr.set_line_width(1.3)
    cr.stroke()


def knob_frames(name):
    """List of 101 RGBA uint8 arrays (148 x 148)."""
    under, body, cap = _static_layers(name)
    s_under, s_body, s_cap = draw.from_array(under), draw.from_array(body), draw.from_array(cap)
    frames = []
    for i in range(layout.KNOB_FRAMES):
        angle = layout.knob_angle(i / 100.0)
        surf, cr = draw.surface(F, F)
        cr.set_source_surface(s_under)
        cr.paint()
        _grip(cr, angle)
        cr.set_source_surface(s_body)
        cr.paint()
        _pointer(cr, angle)
        cr.set_source_surface(s_cap)
        cr.paint()
        frames.append(np.round(draw.to_array(surf) * 255).astype(np.uint8))
    return frames


def quantize_strip(frames, colours=256):
    """One shared palette for the whole strip (see quant.quantize)."""
    return quant.quantize(np.concatenate(frames, axis=0), colours, sample=frames[::10],
                          dither_step=DITHER_STEP)


def knob_strip(name):
    """(truecolour strip RGBA image, palette strip image)."""
    frames = knob_frames(name)
    rgba = Image.fromarray(np.concatenate(frames, axis=0), "RGBA")
    return frames, rgba, quantize_strip(frames)
