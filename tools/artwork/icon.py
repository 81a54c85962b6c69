"""The application icon: the red Gain knob on a tile of the panel's enamel.

The tile carries the knob's scale (ivory ticks on the same travel as the
panel, 1.2pi to 2.8pi from 12 o'clock) and one knob in the look of the film
strips: black satin body, serrated grip, white index line, red anodised spun
cap.  Everything is drawn at the size asked for, so each PNG is sharp; below
96 px the drawing drops the finer details (fewer ticks and serrations,
broader lines) so the icon still reads at 48 px.  The SVG is the same design
in plain SVG gradients, for the scalable icon theme folder.

Deterministic: the enamel texture uses a fixed seed.
"""
import math
import os

import numpy as np
from PIL import Image

import draw
import knobs
import layout
import panel

ICON_SIZES = (48, 128, 256, 512)
ICON_NAME = "quillon-vx3"

# Geometry as fractions of the icon's side.
TILE = (0.0625, 0.0625, 0.875, 0.875)     # x, y, w, h
TILE_RADIUS = 0.17
KNOB_C = (0.5, 0.52)
R_GRIP = 0.255
R_BODY = R_GRIP * knobs.R_BODY / knobs.R_GRIP
R_CAP = R_GRIP * knobs.R_CAP / knobs.R_GRIP
R_SCALE = 0.300                          # inner end of the ticks and the joining arc
TICK_MAJOR, TICK_MINOR = 0.055, 0.032
POINTER_VALUE = 0.68                     # a little past 12 o'clock, the knob in use
CAP_RED = knobs.CAPS["Gain"][0]
ENAMEL = tuple(float(v) for v in panel.PAINT)


def _small(size):
    return size < 96


def _cairo_angle(juce_angle):
    return juce_angle - math.pi / 2


def _tile_path(cr, size, inset=0.0):
    x, y, w, h = (v * size for v in TILE)
    draw.rounded_rect(cr, x + inset, y + inset, w - 2 * inset, h - 2 * inset,
                      TILE_RADIUS * size - inset)


def _enamel(size):
    """Tile face: the panel's blue-grey enamel, lit from above, with a faint
    mottle and grain (both scaled with the icon so every size looks alike)."""
    g = draw.rng(3000 + size)
    y, x = np.mgrid[0:size, 0:size].astype(np.float32) / size
    light = 1.10 + 0.16 * (0.5 - y) - 0.10 * (x - 0.45) ** 2
    coarse = max(2, size // 32)
    mottle = g.normal(0, 1, (size // coarse + 2, size // coarse + 2)).astype(np.float32)
    mottle = np.kron(draw.blur(mottle, 1), np.ones((coarse, coarse), np.float32))[:size, :size]
    mottle = draw.blur(mottle, max(1, coarse // 2))
    grain = draw.blur(g.normal(0, 1, (size, size)).astype(np.float32), 1)
    detail = 0.0 if _small(size) else 1.0
    lum = light * (1 + 0.02 * detail * mottle)
    rgb = np.array(ENAMEL, np.float32)[None, None, :] * lum[..., None]
    rgb += (grain * 0.004 * detail)[..., None]
    arr = np.ones((size, size, 4), np.float32)
    arr[..., :3] = np.clip(rgb, 0, 1)
    return draw.from_array(arr)


def _tile(cr, size):
    # soft drop shadow under the tile, kept inside the canvas
    sh = draw.soft_shadow(size, size, lambda c: _tile_path(c, size),
                          max(1, round(size * 0.012)), offset=(0, size * 0.012), alpha=0.55)
    cr.set_source_surface(sh)
    cr.paint()
    cr.save()
    _tile_path(cr, size)
    cr.clip()
    cr.set_source_surface(_enamel(size))
    cr.paint()
    cr.restore()
    # rolled edge: light catches the top, the bottom falls into shadow
    lw = max(1.0, size * 0.008)
    cr.save()
    _tile_path(cr, size, lw / 2)
    x, y, w, h = (v * size for v in TILE)
    grad = draw.cairo.LinearGradient(0, y, 0, y + h)
    grad.add_color_stop_rgba(0.0, 1, 1, 1, 0.34)
    grad.add_color_stop_rgba(0.18, 1, 1, 1, 0.08)
    grad.add_color_stop_rgba(0.75, 0, 0, 0, 0.10)
    grad.add_color_stop_rgba(1.0, 0, 0, 0, 0.45)
    cr.set_source(grad)
    cr.set_line_width(lw)
    cr.stroke()
    cr.restore()
    # a hairline around the whole tile so it holds on light and dark backgrounds
    _tile_path(cr, size, 0.25)
    cr.set_line_width(0.5 if _small(size) else max(1.0, size / 256))
    cr.set_source_rgba(0, 0, 0, 0.55)
    cr.stroke()


def _scale_ticks(size):
    """(value 0..1, major) pairs of the scale printed round the knob."""
    if _small(size):
        return [(i / 4.0, True) for i in range(5)]
    return [(i / 20.0, i % 2 == 0) for i in range(21)]


def _scale(cr, size):
    cx, cy = KNOB_C[0] * size, KNOB_C[1] * size
    r0 = R_SCALE * size
    small = _small(size)
    legend = panel.LEGEND
    for v, major in _scale_ticks(size):
        a = layout.knob_angle(v)
        r1 = r0 + (TICK_MAJOR if major else TICK_MINOR) * size
        x0, y0 = layout.polar(cx, cy, r0, a)
        x1, y1 = layout.polar(cx, cy, r1, a)
        width = size * (0.030 if small else (0.013 if major else 0.008))
        # engraved: a dark lip under the printed line
        cr.move_to(x0, y0 + size * 0.004)
        cr.line_to(x1, y1 + size * 0.004)
        cr.set_source_rgba(0, 0, 0, 0.45)
        cr.set_line_width(width * 1.3)
        cr.set_line_cap(1)
        cr.stroke()
        cr.move_to(x0, y0)
        cr.line_to(x1, y1)
        cr.set_source_rgb(*legend)
        cr.set_line_width(width)
        cr.stroke()
    if not small:
        cr.new_path()
        cr.arc(cx, cy, r0, _cairo_angle(layout.ROT_START), _cairo_angle(layout.ROT_END))
        cr.set_line_width(size * 0.005)
        cr.set_source_rgba(*legend, 0.55)
        cr.stroke()


def _knob_layers(size):
    """Body and cap of the knob as float RGBA arrays, lit like the strips."""
    cx, cy = KNOB_C[0] * size, KNOB_C[1] * size
    y, x = np.mgrid[0:size, 0:size].astype(np.float32) + 0.5
    dx, dy = x - cx, y - cy
    r = np.hypot(dx, dy) / size
    phi = np.arctan2(dx, -dy)               # 0 at 12 o'clock, clockwise
    px = 1.0 / size                          # one pixel, in icon units

    def disc(radius):
        return np.clip((radius - r) / px + 0.5, 0, 1)

    light = np.cos(phi)
    radial = np.clip((r - R_CAP) / (R_BODY - R_CAP), 0, 1)
    base = 0.080 + 0.035 * light * (0.4 + 0.6 * radial) + 0.015 * (1 - radial)
    base += 0.035 * np.clip(np.cos(2 * (phi + 0.35)), 0, 1) ** 2 * radial
    width = max(3.2 * px, 0.012)
    crescent = np.clip(np.cos(phi + 0.35), 0, 1) ** 3 * np.exp(-((r - (R_BODY - 0.024)) / width) ** 2)
    base += 0.07 * crescent
    body_rgb = np.stack([base * 0.98, base, base * 1.04], axis=2)
    rim_w = max(1.4 * px, 0.006)
    rim = np.clip(1 - np.abs(r - (R_BODY - rim_w)) / rim_w, 0, 1)
    body_rgb += (rim * (0.10 + 0.24 * np.clip(light, 0, 1)))[..., None]
    body = np.zeros((size, size, 4), np.float32)
    body[..., :3] = np.clip(body_rgb, 0, 1)
    body[..., 3] = disc(R_BODY)

    # red anodised spun cap: anisotropic highlight of a spun surface
    lobe = np.cos(2 * (phi + 0.35))
    rings = 0.0 if _small(size) else 0.03 * np.sin(r * size * 1.7)
    spun = 0.50 + 0.26 * lobe + 0.07 * np.cos(4 * (phi + 0.35)) + rings
    spun += 0.08 * light * np.clip(r / R_CAP, 0, 1)
    spun = np.clip(spun, 0, 1)[..., None]
    tint = np.array(CAP_RED, np.float32)
    col = tint * (0.25 + 0.95 * spun) + 0.55 * spun ** 5
    ch_w = max(1.5 * px, 0.006)
    ch = np.clip(1 - np.abs(r - (R_CAP + ch_w * 0.4)) / ch_w, 0, 1)[..., None]
    col = col * (1 - ch) + ch * (0.28 + 0.45 * np.clip(light, 0, 1))[..., None]
    cap = np.zeros((size, size, 4), np.float32)
    cap[..., :3] = np.clip(col, 0, 1)
    cap[..., 3] = disc(R_CAP + ch_w)
    return body, cap


def _grip(cr, size, angle):
    cx, cy = KNOB_C[0] * size, KNOB_C[1] * size
    rg, rb = R_GRIP * size, R_BODY * size
    cr.arc(cx, cy, rg, 0, 2 * math.pi)
    cr.set_source_rgb(0.035, 0.035, 0.04)
    cr.fill()
    teeth = 24 if _small(size) else knobs.N_SERRATIONS
    step = 2 * math.pi / teeth
    for k in range(teeth):
        a0 = angle + k * step
        a1 = a0 + step * 0.55
        lit = 0.5 + 0.5 * math.cos((a0 + a1) / 2)
        shade = 0.080 + 0.17 * lit ** 1.5
        cr.new_path()
        cr.arc(cx, cy, rg - size * 0.004, _cairo_angle(a0), _cairo_angle(a1))
        cr.arc_negative(cx, cy, rb - size * 0.002, _cairo_angle(a1), _cairo_angle(a0))
        cr.close_path()
        cr.set_source_rgb(shade, shade, shade * 1.04)
        cr.fill()
    cr.new_path()
    cr.arc(cx, cy, rg - size * 0.002, math.pi * 1.1, math.pi * 1.9)
    cr.set_source_rgba(1, 1, 1, 0.14)
    cr.set_line_width(max(0.6, size * 0.005))
    cr.stroke()


def _pointer(cr, size, angle):
    cx, cy = KNOB_C[0] * size, KNOB_C[1] * size
    inner = R_CAP + (0.030 if _small(size) else 0.018)
    x0, y0 = layout.polar(cx, cy, inner * size, angle)
    x1, y1 = layout.polar(cx, cy, (R_BODY - 0.013) * size, angle)
    w = size * (0.040 if _small(size) else 0.027)
    cr.set_line_cap(1)
    cr.move_to(x0, y0 + size * 0.004)
    cr.line_to(x1, y1 + size * 0.004)
    cr.set_source_rgba(0, 0, 0, 0.8)
    cr.set_line_width(w * 1.4)
    cr.stroke()
    cr.move_to(x0, y0)
    cr.line_to(x1, y1)
    cr.set_source_rgb(0.96, 0.95, 0.90)
    cr.set_line_width(w)
    cr.stroke()
    if not _small(size):
        cr.move_to(x0, y0)
        cr.line_to(x1, y1)
        cr.set_source_rgba(1, 1, 1, 0.5)
        cr.set_line_width(w * 0.3)
        cr.stroke()


def _knob(cr, size):
    cx, cy = KNOB_C[0] * size, KNOB_C[1] * size
    angle = layout.knob_angle(POINTER_VALUE)
    # drop shadow (cast down, light from above) and a tight contact shadow
    for dy, grow, blur, alpha in ((0.030, -0.004, 0.016, 0.75), (0.008, 0.0, 0.004, 0.8)):
        sh = draw.soft_shadow(size, size,
                              lambda c, g=grow: c.arc(cx, cy, (R_GRIP + g) * size, 0, 2 * math.pi),
                              max(1, round(blur * size)), offset=(0, dy * size), alpha=alpha)
        cr.set_source_surface(sh)
        cr.paint()
    body, cap = _knob_layers(size)
    _grip(cr, size, angle)
    cr.set_source_surface(draw.from_array(body))
    cr.paint()
    _pointer(cr, size, angle)
    cr.set_source_surface(draw.from_array(cap))
    cr.paint()


def icon_image(size):
    """The icon at `size` x `size` pixels, as an RGBA PIL image."""
    surf, cr = draw.surface(size, size)
    _tile(cr, size)
    _scale(cr, size)
    _knob(cr, size)
    return draw.to_image(surf)


def _rgb(c):
    return "#%02x%02x%02x" % tuple(int(round(max(0.0, min(1.0, v)) * 255)) for v in c)


def icon_svg():
    """The same design as plain SVG 1.1 (gradients, paths and Gaussian blurs
    only, no text), on a 512 x 512 canvas."""
    S = 512.0
    tx, ty, tw, th = (v * S for v in TILE)
    tr = TILE_RADIUS * S
    cx, cy = KNOB_C[0] * S, KNOB_C[1] * S
    rg, rb, rc = R_GRIP * S, R_BODY * S, R_CAP * S
    angle = layout.knob_angle(POINTER_VALUE)
    enamel_hi = _rgb(tuple(v * 1.18 for v in ENAMEL))
    enamel_lo = _rgb(tuple(v * 0.92 for v in ENAMEL))
    legend = _rgb(panel.LEGEND)
    red = _rgb(CAP_RED)
    red_hi = _rgb(tuple(min(1.0, v * 1.2 + 0.25) for v in CAP_RED))
    red_lo = _rgb(tuple(v * 0.45 for v in CAP_RED))

    def f(v):
        return ("%.2f" % v).rstrip("0").rstrip(".")

    out = []
    add = out.append
    add('<?xml version="1.0" encoding="UTF-8"?>')
    add('<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="512" height="512" '
        'viewBox="0 0 512 512">')
    add('<title>Quillon VX-3</title>')
    add('<defs>')
    add('<linearGradient id="enamel" x1="0" y1="0" x2="0" y2="1">'
        '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient>'
        % (enamel_hi, enamel_lo))
    add('<linearGradient id="edge" x1="0" y1="0" x2="0" y2="1">'
        '<stop offset="0" stop-color="#ffffff" stop-opacity="0.34"/>'
        '<stop offset="0.18" stop-color="#ffffff" stop-opacity="0.08"/>'
        '<stop offset="0.75" stop-color="#000000" stop-opacity="0.10"/>'
        '<stop offset="1" stop-color="#000000" stop-opacity="0.45"/></linearGradient>')
    add('<radialGradient id="body" cx="0.5" cy="0.5" r="0.5" fx="0.42" fy="0.22">'
        '<stop offset="0" stop-color="#2a2b2e"/><stop offset="0.7" stop-color="#151618"/>'
        '<stop offset="1" stop-color="#0b0b0d"/></radialGradient>')
    add('<linearGradient id="rim" x1="0" y1="0" x2="0" y2="1">'
        '<stop offset="0" stop-color="#ffffff" stop-opacity="0.40"/>'
        '<stop offset="0.5" stop-color="#ffffff" stop-opacity="0.08"/>'
        '<stop offset="1" stop-color="#ffffff" stop-opacity="0.03"/></linearGradient>')
    add('<radialGradient id="cap" cx="0.5" cy="0.5" r="0.5" fx="0.36" fy="0.30">'
        '<stop offset="0" stop-color="%s"/><stop offset="0.55" stop-color="%s"/>'
        '<stop offset="1" stop-color="%s"/></radialGradient>' % (red_hi, red, red_lo))
    add('<linearGradient id="chamfer" x1="0" y1="0" x2="0" y2="1">'
        '<stop offset="0" stop-color="#b8b8b8"/><stop offset="1" stop-color="#3a3a3a"/>'
        '</linearGradient>')
    add('<filter id="soft" x="-20%" y="-20%" width="140%" height="140%">'
        '<feGaussianBlur stdDeviation="7"/></filter>')
    add('<filter id="sheen" x="-20%" y="-20%" width="140%" height="140%">'
        '<feGaussianBlur stdDeviation="5"/></filter>')
    add('<clipPath id="capclip"><circle cx="%s" cy="%s" r="%s"/></clipPath>' % (f(cx), f(cy), f(rc)))
    add('</defs>')
    # tile: shadow, enamel, rolled edge, hairline
    add('<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="#000000" opacity="0.5" '
        'filter="url(#soft)"/>' % (f(tx), f(ty + 6), f(tw), f(th), f(tr)))
    add('<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="url(#enamel)"/>'
        % (f(tx), f(ty), f(tw), f(th), f(tr)))
    add('<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="none" stroke="url(#edge)" '
        'stroke-width="4"/>' % (f(tx + 2), f(ty + 2), f(tw - 4), f(th - 4), f(tr - 2)))
    add('<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="none" stroke="#000000" '
        'stroke-opacity="0.55" stroke-width="2"/>'
        % (f(tx + 0.5), f(ty + 0.5), f(tw - 1), f(th - 1), f(tr - 0.5)))
    # scale: joining arc and ticks
    r0 = R_SCALE * S
    sx, sy = layout.polar(cx, cy, r0, layout.ROT_START)
    ex, ey = layout.polar(cx, cy, r0, layout.ROT_END)
    add('<path d="M %s %s A %s %s 0 1 1 %s %s" fill="none" stroke="%s" stroke-opacity="0.55" '
        'stroke-width="2.5"/>' % (f(sx), f(sy), f(r0), f(r0), f(ex), f(ey), legend))
    ticks_dark, ticks = [], []
    for v, major in _scale_ticks(512):
        a = layout.knob_angle(v)
        r1 = r0 + (TICK_MAJOR if major else TICK_MINOR) * S
        x0, y0 = layout.polar(cx, cy, r0, a)
        x1, y1 = layout.polar(cx, cy, r1, a)
        w = 0.013 * S if major else 0.008 * S
        ticks_dark.append('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke-width="%s"/>'
                          % (f(x0), f(y0 + 2), f(x1), f(y1 + 2), f(w * 1.3)))
        ticks.append('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke-width="%s"/>'
                     % (f(x0), f(y0), f(x1), f(y1), f(w)))
    add('<g stroke="#000000" stroke-opacity="0.45" stroke-linecap="round">%s</g>' % "".join(ticks_dark))
    add('<g stroke="%s" stroke-linecap="round">%s</g>' % (legend, "".join(ticks)))
    # knob: shadow, serrated grip (a dashed ring), body, rim, pointer, cap
    add('<circle cx="%s" cy="%s" r="%s" fill="#000000" opacity="0.75" filter="url(#soft)"/>'
        % (f(cx), f(cy + 15), f(rg - 2)))
    add('<circle cx="%s" cy="%s" r="%s" fill="#09090a"/>' % (f(cx), f(cy), f(rg)))
    ring_r = (rg + rb) / 2
    pitch = 2 * math.pi * ring_r / knobs.N_SERRATIONS
    add('<circle cx="%s" cy="%s" r="%s" fill="none" stroke="#3b3b3e" stroke-width="%s" '
        'stroke-dasharray="%s %s"/>'
        % (f(cx), f(cy), f(ring_r), f(rg - rb - 2), f(pitch * 0.55), f(pitch * 0.45)))
    add('<circle cx="%s" cy="%s" r="%s" fill="url(#body)"/>' % (f(cx), f(cy), f(rb)))
    add('<circle cx="%s" cy="%s" r="%s" fill="none" stroke="url(#rim)" stroke-width="3"/>'
        % (f(cx), f(cy), f(rb - 1.5)))
    inner = (R_CAP + 0.018) * S
    x0, y0 = layout.polar(cx, cy, inner, angle)
    x1, y1 = layout.polar(cx, cy, rb - 0.013 * S, angle)
    w = 0.027 * S
    add('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="#000000" stroke-opacity="0.8" '
        'stroke-width="%s" stroke-linecap="round"/>' % (f(x0), f(y0 + 2), f(x1), f(y1 + 2), f(w * 1.4)))
    add('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="#f5f2e6" stroke-width="%s" '
        'stroke-linecap="round"/>' % (f(x0), f(y0), f(x1), f(y1), f(w)))
    add('<circle cx="%s" cy="%s" r="%s" fill="url(#chamfer)"/>' % (f(cx), f(cy), f(rc + 3)))
    add('<circle cx="%s" cy="%s" r="%s" fill="url(#cap)"/>' % (f(cx), f(cy), f(rc)))
    # the spun finish: two opposite bright sectors, like the strips' cos(2 phi) highlight
    sectors = []
    for centre in (-0.35, math.pi - 0.35):
        a0, a1 = centre - 0.45, centre + 0.45
        p0 = layout.polar(cx, cy, rc * 1.3, a0)
        p1 = layout.polar(cx, cy, rc * 1.3, a1)
        sectors.append("M %s %s L %s %s A %s %s 0 0 1 %s %s Z"
                       % (f(cx), f(cy), f(p0[0]), f(p0[1]), f(rc * 1.3), f(rc * 1.3), f(p1[0]), f(p1[1])))
    add('<g clip-path="url(#capclip)"><path d="%s" fill="#ffffff" fill-opacity="0.30" '
        'filter="url(#sheen)"/></g>' % " ".join(sectors))
    add('</svg>')
    return "\n".join(out) + "\n"


def write_icons(outdir, log=print):
    """Writes OUTDIR/hicolor/<N>x<N>/apps/quillon-vx3.png for every size and
    OUTDIR/hicolor/scalable/apps/quillon-vx3.svg; returns the written paths."""
    written = []
    for size in ICON_SIZES:
        folder = os.path.join(outdir, "hicolor", "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, ICON_NAME + ".png")
        img = icon_image(size)
        assert img.size == (size, size) and img.mode == "RGBA"
        img.save(path, format="PNG", optimize=True)
        with Image.open(path) as check:
            check.load()
            assert check.size == (size, size), path
        written.append(path)
        log("  %-44s %dx%d, %d bytes" % (os.path.relpath(path, outdir), size, size,
                                         os.path.getsize(path)))
    folder = os.path.join(outdir, "hicolor", "scalable", "apps")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, ICON_NAME + ".svg")
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(icon_svg())
    written.append(path)
    log("  %-44s %d bytes" % (os.path.relpath(path, outdir), os.path.getsize(path)))
    return written
