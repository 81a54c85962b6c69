"""Preview sheet: the panel assembled at its default settings, every picture
and a few frames of each strip.  Reads the written PNG files back, so it
shows exactly what the build embeds."""
import os

import numpy as np
from PIL import Image, ImageDraw, ImageFont

import draw
import layout
from layout import SCALE

RES = os.path.join(draw.ROOT, "resources")
SHEET_BG = (28, 29, 32, 255)
LABEL_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def load(rel):
    return Image.open(os.path.join(RES, rel)).convert("RGBA")


def frame(img, rows, row, cols=1, col=0):
    fw, fh = img.width // cols, img.height // rows
    return img.crop((col * fw, row * fh, (col + 1) * fw, (row + 1) * fh))


def place(base, img, rect):
    x, y, w, h = (v * SCALE for v in rect)
    base.alpha_composite(img.resize((w, h), Image.LANCZOS) if img.size != (w, h) else img, (x, y))


def editor(values):
    """The whole editor (panel + bottom bar) at stored resolution."""
    bar_h = 29 * SCALE
    ed = Image.new("RGBA", (2080, 238 + bar_h), (0, 0, 0, 255))
    ed.alpha_composite(load("images/Background.png"), (0, 0))
    ban, sett = load("common/banner.png"), load("common/settings.png")
    place(ed, frame(ban, 2, 0), (2, 121, 171, 27))
    place(ed, frame(sett, 2, 0), (994, 120, 23, 27))

    def toggle_row(on, inverted):
        return 0 if on != inverted else 1

    place(ed, frame(load("images/PowerSwitch.png"), 2, toggle_row(values["Power"], False)), layout.POWER)
    place(ed, frame(load("images/ButtonLimit.png"), 2, toggle_row(values["Limit"], True)), layout.LIMIT)
    place(ed, frame(load("images/ButtonLink.png"), 2, toggle_row(values["Link"], True), 2, 0), layout.LINK)
    place(ed, frame(load("images/ButtonSC.png"), 2, toggle_row(values["Ext SC"], True), 2, 0), layout.EXTSC)
    for name, rect in layout.KNOBS.items():
        i = int(100 * values[name])
        place(ed, frame(load("images/Knob%s.png" % name), 101, i), rect)
    gr_i = 8 - int(8 * values["GR"])
    th_i = 10 - int(10 * values["THR"])
    place(ed, frame(load("images/GRMeter.png"), 9, gr_i), layout.GR_METER)
    place(ed, frame(load("images/ThreshMeter.png"), 11, th_i), layout.THRESH_METER)
    return ed


DEFAULTS = {"Power": True, "Limit": True, "Link": True, "Ext SC": False, "Gain": 0.5,
            "Ratio": 0.0, "Attack": 0.5, "Release": 0.5, "Output": 0.611, "GR": 1.0, "THR": 1.0}
BUSY = {"Power": True, "Limit": False, "Link": True, "Ext SC": True, "Gain": 0.78,
        "Ratio": 0.41, "Attack": 0.2, "Release": 0.66, "Output": 0.35, "GR": 0.45, "THR": 0.55}


def write_preview(path):
    font = ImageFont.truetype(LABEL_FONT, 22)
    small = ImageFont.truetype(LABEL_FONT, 16)
    blocks = []

    def title(text):
        im = Image.new("RGBA", (2080, 40), SHEET_BG)
        ImageDraw.Draw(im).text((10, 8), text, font=font, fill=(220, 215, 200, 255))
        blocks.append(im)

    def row(images, captions, pad=14, bg=(66, 71, 80, 255)):
        h = max(i.height for i in images) + 28
        im = Image.new("RGBA", (2080, h), SHEET_BG)
        x = 10
        d = ImageDraw.Draw(im)
        for img, cap in zip(images, captions):
            tile = Image.new("RGBA", img.size, bg)
            tile.alpha_composite(img)
            im.alpha_composite(tile, (x, 0))
            d.text((x, img.height + 4), cap, font=small, fill=(170, 170, 165, 255))
            x += img.width + pad
        blocks.append(im)

    title("Quillon VX-3 - editor at default settings (stored 2x resolution; shown on screen at half size)")
    blocks.append(editor(DEFAULTS))
    title("Same panel with the controls moved and the meters reducing")
    blocks.append(editor(BUSY))
    title("About panel (version text is drawn by the editor in the clear top-right corner)")
    blocks.append(load("images/About.png"))
    title("Knob strips: frames 0, 25, 50, 75, 100")
    for pair in (("Gain", "Ratio"), ("Attack", "Release"), ("Output",)):
        imgs, caps = [], []
        for name in pair:
            strip = load("images/Knob%s.png" % name)
            for i in (0, 25, 50, 75, 100):
                imgs.append(frame(strip, 101, i))
                caps.append("%s %d" % (name, i))
        row(imgs, caps, pad=6)
    title("Switches (row 0 top, row 1 bottom; Limit/Link/Ext SC show row 1 when on), power switch")
    imgs, caps = [], []
    p = load("images/PowerSwitch.png")
    imgs += [frame(p, 2, 0), frame(p, 2, 1)]
    caps += ["Power row 0 (on)", "row 1 (off)"]
    for rel, cols in (("ButtonLimit", 1), ("ButtonLink", 2), ("ButtonSC", 2)):
        b = load("images/%s.png" % rel)
        for c in range(cols):
            for r in range(2):
                imgs.append(frame(b, 2, r, cols, c))
                caps.append("%s c%d r%d" % (rel[6:], c, r))
    row(imgs, caps, pad=12)
    title("Gain-reduction meter frames 0..8 and threshold meter frames 0..10")
    g = load("images/GRMeter.png")
    row([frame(g, 9, i) for i in range(9)], ["GR %d" % i for i in range(9)], pad=8)
    t = load("images/ThreshMeter.png")
    row([frame(t, 11, i) for i in range(11)], ["THR %d" % i for i in range(11)], pad=40)
    title("Bottom bar: banner and settings frames 0 (up) and 1 (held down)")
    b, st = load("common/banner.png"), load("common/settings.png")
    row([frame(b, 2, 0), frame(b, 2, 1), frame(st, 2, 0), frame(st, 2, 1)],
        ["banner 0", "banner 1", "settings 0", "settings 1"], pad=90, bg=(0, 0, 0, 255))

    total = sum(b.height for b in blocks) + 10
    sheet = Image.new("RGBA", (2080, total), SHEET_BG)
    y = 0
    for b in blocks:
        sheet.alpha_composite(b, (0, y))
        y += b.height
    sheet = sheet.convert("RGB")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    sheet.save(path, optimize=True)
    if os.path.getsize(path) > 2_000_000:
        sheet.quantize(256, method=Image.Quantize.MEDIANCUT).save(path, optimize=True)
    return path
