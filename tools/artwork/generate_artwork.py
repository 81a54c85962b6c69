#!/usr/bin/python3
"""Quillon VX-3 artwork generator.

Draws every picture of the editor procedurally and writes the PNG files the
build embeds (resources/images, resources/common) at their exact byte sizes,
plus a preview sheet (docs/artwork-preview.png).

    /usr/bin/python3 tools/artwork/generate_artwork.py [--no-preview] [--only NAME ...]
    /usr/bin/python3 tools/artwork/generate_artwork.py --verify
    /usr/bin/python3 tools/artwork/generate_artwork.py --icons OUTDIR

Deterministic: every texture uses a fixed seed.
"""
import argparse
import os
import sys
import time

import numpy as np
from PIL import Image

import draw
import layout
import pngout
import quant
from layout import SIZES

ROOT = draw.ROOT
RES = os.path.join(ROOT, "resources")


def log(msg):
    print(msg, flush=True)


def save_fitted(relpath, rgba=None, image=None, palette_first=False, dither=0.0):
    """Encode a picture into its byte budget and write it.

    Tries truecolour first (unless palette_first), then palettes of 256, 128,
    64 and 32 colours, until the encoding fits.
    """
    size, pix = SIZES[relpath]
    attempts = []
    if image is not None:
        attempts.append(("as given", lambda: image))
    else:
        mode = "RGB" if rgba.shape[2] == 3 else "RGBA"
        truecolour = ("truecolour", lambda: Image.fromarray(rgba, mode))
        pals = []
        for n in (256, 128, 64, 32, 16):
            if mode == "RGB":
                pals.append(("%d colours" % n, lambda n=n: quant.quantize_rgb(rgba, n, dither_step=dither)))
            else:
                pals.append(("%d colours" % n, lambda n=n: quant.quantize(rgba, n, dither_step=dither)))
        attempts = pals + [truecolour] if palette_first else [truecolour] + pals
    last = None
    for label, make in attempts:
        img = make()
        assert img.size == tuple(pix), (relpath, img.size, pix)
        try:
            data = pngout.fit_png(img, size)
        except ValueError as exc:
            last = exc
            log("  %-26s %s: does not fit (%s)" % (relpath, label, exc))
            continue
        path = os.path.join(RES, relpath)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        problems = pngout.verify_png(path, size, pix)
        if problems:
            raise SystemExit("%s: %s" % (relpath, "; ".join(problems)))
        log("  %-26s %s, %d bytes, %dx%d" % (relpath, label, size, pix[0], pix[1]))
        return img
    raise SystemExit("%s: no encoding fits the budget (%s)" % (relpath, last))


def as_u8(surf_or_arr):
    if isinstance(surf_or_arr, np.ndarray):
        return surf_or_arr
    return np.round(draw.to_array(surf_or_arr) * 255).astype(np.uint8)


def build(only=None):
    import bar
    import knobs
    import meters
    import panel
    import switches

    pics = {}

    def want(name):
        return only is None or name in only

    if want("Background"):
        bg = as_u8(panel.background())[..., :3]
        pics["Background"] = save_fitted("images/Background.png", np.ascontiguousarray(bg))
    if want("About"):
        ab = as_u8(panel.about())[..., :3]
        pics["About"] = save_fitted("images/About.png", np.ascontiguousarray(ab), palette_first=True)
    for name in layout.KNOBS:
        if want("Knob" + name):
            t = time.time()
            frames = knobs.knob_frames(name)
            img = knobs.quantize_strip(frames)
            pics["Knob" + name] = save_fitted("images/Knob%s.png" % name, image=img)
            log("    (%.1f s)" % (time.time() - t))
    if want("PowerSwitch"):
        pics["PowerSwitch"] = save_fitted("images/PowerSwitch.png", switches.power_switch())
    if want("ButtonLimit"):
        pics["ButtonLimit"] = save_fitted("images/ButtonLimit.png",
                                          switches.push_button([switches.RED]))
    if want("ButtonLink"):
        pics["ButtonLink"] = save_fitted("images/ButtonLink.png",
                                         switches.push_button([switches.AMBER, switches.ICE]))
    if want("ButtonSC"):
        pics["ButtonSC"] = save_fitted("images/ButtonSC.png",
                                       switches.push_button([switches.AMBER, switches.ICE]))
    if want("GRMeter"):
        pics["GRMeter"] = save_fitted("images/GRMeter.png", meters.gr_meter())
    if want("ThreshMeter"):
        pics["ThreshMeter"] = save_fitted("images/ThreshMeter.png", meters.thresh_meter())
    if want("banner"):
        pics["banner"] = save_fitted("common/banner.png", bar.banner())
    if want("settings"):
        pics["settings"] = save_fitted("common/settings.png", bar.settings())
    return pics


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--no-preview", action="store_true", help="skip docs/artwork-preview.png")
    ap.add_argument("--only", nargs="*", help="build only these pictures (e.g. KnobGain About)")
    ap.add_argument("--verify", action="store_true",
                    help="only check the written files (byte size, chunks, decoding, pixel size)")
    ap.add_argument("--icons", metavar="OUTDIR",
                    help="only draw the application icon into OUTDIR/hicolor/<N>x<N>/apps/quillon-vx3.png "
                         "(48, 128, 256, 512) and OUTDIR/hicolor/scalable/apps/quillon-vx3.svg; "
                         "the embedded pictures are left alone")
    args = ap.parse_args(argv)
    if args.icons:
        import icon
        t = time.time()
        icon.write_icons(os.path.abspath(args.icons), log)
        log("done in %.1f s" % (time.time() - t))
        return 0
    if args.verify:
        bad = 0
        for rel, (size, pix) in sorted(SIZES.items()):
            path = os.path.join(RES, rel)
            problems = ["missing"] if not os.path.exists(path) else pngout.verify_png(path, size, pix)
            bad += bool(problems)
            log("  %-26s %s" % (rel, "; ".join(problems) if problems else "ok"))
        return 1 if bad else 0
    t = time.time()
    build(set(args.only) if args.only else None)
    if not args.no_preview:
        import preview
        path = preview.write_preview(os.path.join(ROOT, "docs", "artwork-preview.png"))
        log("  preview: %s (%d bytes)" % (os.path.relpath(path, ROOT), os.path.getsize(path)))
    log("done in %.1f s" % (time.time() - t))


if __name__ == "__main__":
    sys.exit(main())
