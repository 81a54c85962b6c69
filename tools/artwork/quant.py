"""Palette reduction for pictures that must fit small byte budgets."""
import numpy as np
from PIL import Image

BAYER4 = (np.array([[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]],
                   np.float32) + 0.5) / 16.0 - 0.5


def _premul(p):
    q = p.astype(np.float32).copy()
    q[:, :3] *= q[:, 3:4] / 255.0
    return q


def quantize(rgba, colours=256, sample=None, dither_step=0.0, n_ramp=None, iterations=6):
    """RGBA uint8 array (h, w, 4) -> PIL "P" image with a tRNS palette.

    Index 0 is fully transparent; a ramp of pure-black alphas serves soft
    shadows; the rest of the palette comes from a count-weighted k-means in
    premultiplied colour space.  The optional ordered dither depends only on
    the pixel position, so pixels that repeat from frame to frame of a strip
    map to the same index every time and the deflate window finds them.
    """
    h, w = rgba.shape[:2]
    flat = rgba.reshape(-1, 4)
    if n_ramp is None:
        n_ramp = max(4, colours // 6)
    uniq, inv, counts = np.unique(flat, axis=0, return_inverse=True, return_counts=True)
    inv = inv.reshape(-1)
    ramp = np.zeros((n_ramp, 4), np.float32)
    ramp[:, 3] = np.round(np.linspace(255.0 / n_ramp, 255, n_ramp))
    n_free = colours - 1 - n_ramp
    src = np.concatenate(sample, axis=0) if sample is not None else rgba
    pal_img = Image.fromarray(np.ascontiguousarray(src), "RGBA").quantize(
        n_free, method=Image.Quantize.FASTOCTREE)
    centres = np.array(pal_img.getpalette("RGBA")[: n_free * 4], np.float32).reshape(-1, 4)
    if len(centres) < n_free:
        centres = np.vstack([centres, np.zeros((n_free - len(centres), 4), np.float32)])

    pu_all = _premul(uniq)
    keep = uniq[:, 3] > 0
    pu, wk = pu_all[keep], counts[keep].astype(np.float64)
    cpm = _premul(centres)
    for _ in range(iterations):
        if len(pu) == 0:
            break
        lab = np.empty(len(pu), np.int64)
        for k in range(0, len(pu), 8192):
            d = ((pu[k:k + 8192, None, :] - cpm[None, :, :]) ** 2).sum(axis=2)
            lab[k:k + 8192] = d.argmin(axis=1)
        sums = np.zeros_like(cpm, dtype=np.float64)
        np.add.at(sums, lab, pu * wk[:, None])
        tot = np.bincount(lab, weights=wk, minlength=len(cpm))
        used = tot > 0
        cpm[used] = (sums[used] / tot[used, None]).astype(np.float32)
    a = np.maximum(cpm[:, 3:4], 1.0)
    centres = np.concatenate([np.clip(cpm[:, :3] * 255.0 / a, 0, 255), cpm[:, 3:4]], axis=1)
    pal = np.vstack([np.zeros((1, 4), np.float32), ramp, centres])
    pal[1:, 3] = np.maximum(pal[1:, 3], 1)
    pal = np.round(pal)
    ppal = _premul(pal)

    bidx = ((np.arange(h) % 4)[:, None] * 4 + (np.arange(w) % 4)[None, :]).reshape(-1)
    if dither_step > 0:
        key = inv.astype(np.int64) * 16 + bidx
    else:
        key = inv.astype(np.int64) * 16
    ukey, kinv = np.unique(key, return_inverse=True)
    ucol = pu_all[ukey // 16].copy()
    if dither_step > 0:
        off = BAYER4.reshape(-1)[ukey % 16] * dither_step
        ucol[:, :3] += off[:, None] * (ucol[:, 3:4] / 255.0)
    idx = np.empty(len(ukey), np.int64)
    for k in range(0, len(ukey), 4096):
        d = (ucol[k:k + 4096, None, :] - ppal[None, :, :]) ** 2
        d[..., 3] *= 2.0
        idx[k:k + 4096] = d.sum(axis=2).argmin(axis=1)
    idx[uniq[ukey // 16, 3] == 0] = 0
    indices = idx[kinv.reshape(-1)].reshape(h, w).astype(np.uint8)
    img = Image.fromarray(indices, "P")
    palette = pal.astype(np.uint8)
    img.putpalette(palette[:, :3].reshape(-1).tolist())
    img.info["transparency"] = bytes(palette[:, 3].tolist())
    return img


def quantize_rgb(rgb, colours=256, dither_step=0.0):
    """Opaque RGB uint8 array -> PIL "P" image (no transparency)."""
    h, w = rgb.shape[:2]
    rgba = np.concatenate([rgb, np.full((h, w, 1), 255, np.uint8)], axis=2)
    img = quantize(rgba, colours, dither_step=dither_step, n_ramp=1)
    img.info.pop("transparency", None)
    return img
