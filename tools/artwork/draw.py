"""Drawing helpers shared by the artwork modules (pycairo + numpy)."""
import math
import os
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
FONT_DIR = os.path.join(ROOT, "resources", "fonts")


def _fontconfig_with_product_fonts():
    """Make the bundled typeface visible to cairo's font lookup."""
    d = tempfile.mkdtemp(prefix="twk-artwork-fc-")
    conf = os.path.join(d, "fonts.conf")
    with open(conf, "w") as f:
        f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n'
                '<fontconfig><include ignore_missing="yes">/etc/fonts/fonts.conf</include>'
                '<dir>%s</dir><cachedir>%s</cachedir></fontconfig>\n' % (FONT_DIR, d))
    os.environ["FONTCONFIG_FILE"] = conf


_fontconfig_with_product_fonts()

import cairo  # noqa: E402  (must come after the fontconfig set-up)
import numpy as np  # noqa: E402
from PIL import Image  # noqa: E402

# Typefaces.  The panel legends use the bundled Source Sans Pro where it is
# available and fall back to DejaVu Sans.
SANS = "Source Sans Pro"
SANS_BOLD = "DejaVu Sans"
SANS_COND = "DejaVu Sans Condensed"
SERIF = "DejaVu Serif"


def surface(w, h):
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, int(w), int(h))
    return s, cairo.Context(s)


def to_array(surf):
    """Cairo ARGB32 surface -> float RGBA array (straight alpha, 0..1)."""
    surf.flush()
    w, h, stride = surf.get_width(), surf.get_height(), surf.get_stride()
    buf = np.frombuffer(surf.get_data(), np.uint8).reshape(h, stride)[:, :w * 4]
    bgra = buf.reshape(h, w, 4).astype(np.float32) / 255.0
    a = bgra[..., 3:4]
    rgb = bgra[..., [2, 1, 0]]
    with np.errstate(invalid="ignore", divide="ignore"):
        rgb = np.where(a > 0, rgb / np.maximum(a, 1e-6), 0.0)
    return np.concatenate([np.clip(rgb, 0, 1), a], axis=2)


def from_array(arr):
    """Float RGBA (straight alpha) -> cairo surface (premultiplied)."""
    h, w = arr.shape[:2]
    surf = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    stride = surf.get_stride()
    a = arr[..., 3:4]
    pm = np.concatenate([arr[..., [2, 1, 0]] * a, a], axis=2)
    data = np.zeros((h, stride), np.uint8)
    data[:, :w * 4] = np.round(np.clip(pm, 0, 1) * 255).astype(np.uint8).reshape(h, w * 4)
    surf.get_data()[:] = data.tobytes()
    surf.mark_dirty()
    return surf


def to_image(surf, mode="RGBA"):
    arr = to_array(surf)
    img = Image.fromarray(np.round(arr * 255).astype(np.uint8), "RGBA")
    if mode == "RGB":
        img = img.convert("RGB")
    return img


def rounded_rect(cr, x, y, w, h, r):
    r = min(r, w / 2.0, h / 2.0)
    cr.new_sub_path()
    cr.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    cr.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    cr.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    cr.arc(x + r, y + r, r, math.pi, 1.5 * math.pi)
    cr.close_path()


def set_font(cr, family, size, bold=False, italic=False):
    cr.select_font_face(family,
                        cairo.FONT_SLANT_ITALIC if italic else cairo.FONT_SLANT_NORMAL,
                        cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    cr.set_font_size(size)
    fo = cairo.FontOptions()
    fo.set_antialias(cairo.ANTIALIAS_GRAY)
    fo.set_hint_style(cairo.HINT_STYLE_NONE)
    fo.set_hint_metrics(cairo.HINT_METRICS_OFF)
    cr.set_font_options(fo)


def text_width(cr, text, tracking=0.0):
    if not text:
        return 0.0
    w = 0.0
    for ch in text:
        w += cr.text_extents(ch).x_advance + tracking
    return w - tracking


def text_path(cr, text, x, y, align="center", tracking=0.0, valign="baseline"):
    """Add text outlines to the path, with letter spacing.

    align: left / center / right about x; valign: baseline, or "middle" to
    centre the capital height on y.
    """
    w = text_width(cr, text, tracking)
    if align == "center":
        x -= w / 2.0
    elif align == "right":
        x -= w
    if valign == "middle":
        y += cr.font_extents()[0] * 0.36  # ~ half the cap height
    for ch in text:
        cr.move_to(x, y)
        cr.text_path(ch)
        x += cr.text_extents(ch).x_advance + tracking
    return w


def engraved_text(cr, text, x, y, fill, align="center", tracking=0.0,
                  valign="baseline", depth=1.0, light=(1, 1, 1, 0.18), dark=(0, 0, 0, 0.55)):
    """Legend cut into the panel: dark lip above, light lip below, filled."""
    for dy, col in ((-depth, dark), (depth, light)):
        cr.save()
        cr.new_path()
        text_path(cr, text, x, y + dy, align, tracking, valign)
        cr.set_source_rgba(*col)
        cr.fill()
        cr.restore()
    cr.new_path()
    text_path(cr, text, x, y, align, tracking, valign)
    cr.set_source_rgba(*fill) if len(fill) == 4 else cr.set_source_rgb(*fill)
    cr.fill()


def printed_text(cr, text, x, y, fill, align="center", tracking=0.0, valign="baseline"):
    cr.new_path()
    text_path(cr, text, x, y, align, tracking, valign)
    cr.set_source_rgba(*fill) if len(fill) == 4 else cr.set_source_rgb(*fill)
    cr.fill()


def rng(seed):
    return np.random.default_rng(seed)


def blur(arr, radius):
    """Cheap separable box blur (three passes ~ gaussian) over axes 0 and 1."""
    r = int(max(1, radius))
    out = arr.astype(np.float32)
    for _ in range(3):
        for axis in (0, 1):
            pad = [(0, 0)] * out.ndim
            pad[axis] = (r, r)
            p = np.pad(out, pad, mode="edge")
            c = np.cumsum(p, axis=axis, dtype=np.float64)
            zero_shape = list(c.shape)
            zero_shape[axis] = 1
            c = np.concatenate([np.zeros(zero_shape), c], axis=axis)
            n = out.shape[axis]
            hi = np.take(c, np.arange(2 * r + 1, 2 * r + 1 + n), axis=axis)
            lo = np.take(c, np.arange(0, n), axis=axis)
            out = ((hi - lo) / (2 * r + 1)).astype(np.float32)
    return out


def soft_shadow(w, h, path_fn, radius, offset=(0, 0), alpha=0.6):
    """Blurred shadow of a filled path, as a cairo surface to paint."""
    surf, cr = surface(w, h)
    cr.translate(*offset)
    path_fn(cr)
    cr.set_source_rgba(0, 0, 0, 1)
    cr.fill()
    a = to_array(surf)[..., 3]
    a = blur(a, radius) * alpha
    arr = np.zeros((h, w, 4), np.float32)
    arr[..., 3] = a
    return from_array(arr)


def glow(w, h, path_fn, radius, colour, strength=1.0):
    """Blurred coloured halo of a filled path."""
    surf, cr = surface(w, h)
    path_fn(cr)
    cr.set_source_rgba(1, 1, 1, 1)
    cr.fill()
    a = blur(to_array(surf)[..., 3], radius) * strength
    arr = np.zeros((h, w, 4), np.float32)
    arr[..., 0], arr[..., 1], arr[..., 2] = colour
    arr[..., 3] = np.clip(a, 0, 1)
    return from_array(arr)


def lerp(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))
