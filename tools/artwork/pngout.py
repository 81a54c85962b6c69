"""PNG encoding to an exact byte size.

The build embeds every picture with a fixed byte size, so each picture is
encoded as small as we reasonably can and then padded up to its size with a
private ancillary chunk ("twKp") placed just before IEND.  Decoders skip
unknown ancillary chunks, so the padding never changes the pixels.
"""
import io
import struct
import zlib

import numpy as np
from PIL import Image

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
PAD_TYPE = b"twKp"          # ancillary, private, reserved bit clear, safe to copy
CHUNK_OVERHEAD = 12          # length + type + CRC


def chunk(ctype, data):
    return (struct.pack(">I", len(data)) + ctype + data
            + struct.pack(">I", zlib.crc32(ctype + data) & 0xFFFFFFFF))


def split_chunks(png):
    """Return [(type, data)] for a PNG byte string."""
    assert png[:8] == PNG_SIGNATURE, "not a PNG stream"
    pos, out = 8, []
    while pos < len(png):
        (length,) = struct.unpack(">I", png[pos:pos + 4])
        ctype = png[pos + 4:pos + 8]
        data = png[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", png[pos + 8 + length:pos + 12 + length])
        if crc != zlib.crc32(ctype + data) & 0xFFFFFFFF:
            raise ValueError("bad CRC in chunk %r" % ctype)
        out.append((ctype, data))
        pos += 12 + length
    return out


def _filter_rows(a):
    """Adaptive PNG filtering (minimum sum of absolute differences per row).

    a: uint8 array (h, w, bpp).  Returns the filtered scanlines as bytes.
    """
    h, w, bpp = a.shape
    x = a.reshape(h, w * bpp).astype(np.int16)
    left = np.zeros_like(x)
    left[:, bpp:] = x[:, :-bpp]
    up = np.zeros_like(x)
    up[1:] = x[:-1]
    upleft = np.zeros_like(x)
    upleft[1:, bpp:] = x[:-1, :-bpp]
    p = left + up - upleft
    pa, pb, pc = np.abs(p - left), np.abs(p - up), np.abs(p - upleft)
    paeth = np.where((pa <= pb) & (pa <= pc), left, np.where(pb <= pc, up, upleft))
    cands = [x, x - left, x - up, x - ((left + up) >> 1), x - paeth]
    cands = [(c & 0xFF).astype(np.uint8) for c in cands]
    # cost: treat bytes as signed, sum of magnitudes
    costs = np.stack([np.abs(c.astype(np.int8).astype(np.int16)).sum(axis=1) for c in cands])
    best = costs.argmin(axis=0)
    rows = np.empty((h, w * bpp + 1), np.uint8)
    rows[:, 0] = best
    sel = np.stack(cands)[best, np.arange(h)]
    rows[:, 1:] = sel
    return rows.tobytes()


def encode_candidates(img, extra_chunks=()):
    """Encode a PIL image several ways; return the PNG byte strings, smallest first."""
    candidates = []
    buf = io.BytesIO()
    img.save(buf, "PNG", optimize=True)
    candidates.append(buf.getvalue())
    if img.mode in ("RGB", "RGBA"):
        a = np.asarray(img)
        bpp = a.shape[2]
        raw = _filter_rows(a)
        ctype = 2 if bpp == 3 else 6
        ihdr = struct.pack(">IIBBBBB", img.width, img.height, 8, ctype, 0, 0, 0)
        for level, strategy in ((9, zlib.Z_DEFAULT_STRATEGY), (9, zlib.Z_FILTERED),
                                (8, zlib.Z_DEFAULT_STRATEGY)):
            co = zlib.compressobj(level, zlib.DEFLATED, 15, 9, strategy)
            idat = co.compress(raw) + co.flush()
            candidates.append(PNG_SIGNATURE + chunk(b"IHDR", ihdr)
                              + chunk(b"IDAT", idat) + chunk(b"IEND", b""))
    if extra_chunks:
        withextra = []
        for png in candidates:
            out = PNG_SIGNATURE
            for ctype, data in split_chunks(png):
                if ctype == b"IEND":
                    for et, ed in extra_chunks:
                        out += chunk(et, ed)
                out += chunk(ctype, data)
            withextra.append(out)
        candidates = withextra
    return sorted(candidates, key=len)


def encode_png(img, extra_chunks=()):
    """The smallest encoding of img."""
    return encode_candidates(img, extra_chunks)[0]


def pad_to_size(png, size):
    """Insert a private ancillary chunk before IEND so len(result) == size."""
    if len(png) == size:
        return png
    need = size - len(png)
    if need < CHUNK_OVERHEAD:
        raise ValueError("encoded picture is %d bytes, budget %d: %s"
                         % (len(png), size, "too large" if need < 0 else "gap below one chunk"))
    parts = split_chunks(png)
    assert parts[-1][0] == b"IEND"
    filler = (b"Tarnwick Audio / Quillon VX-3 artwork " * (need // 38 + 1))[:need - CHUNK_OVERHEAD]
    out = PNG_SIGNATURE
    for ctype, data in parts[:-1]:
        out += chunk(ctype, data)
    out += chunk(PAD_TYPE, filler) + chunk(b"IEND", b"")
    assert len(out) == size
    return out


def fit_png(img, size, extra_chunks=()):
    """Encode img and pad it to exactly `size` bytes.

    Raises ValueError when no encoding fits; callers then simplify the
    picture and try again.
    """
    cands = encode_candidates(img, extra_chunks)
    for png in cands:
        gap = size - len(png)
        if gap == 0 or gap >= CHUNK_OVERHEAD:
            return pad_to_size(png, size)
    raise ValueError("smallest encoding is %d bytes, budget %d" % (len(cands[0]), size))


def verify_png(path, size, pixel_size):
    """Check byte size, chunk CRCs, decodability and pixel size of a file."""
    data = open(path, "rb").read()
    problems = []
    if len(data) != size:
        problems.append("size %d != %d" % (len(data), size))
    try:
        split_chunks(data)
    except Exception as exc:  # noqa: BLE001 - report any structural problem
        problems.append("chunk structure: %s" % exc)
    with Image.open(path) as im:
        im.verify()
    with Image.open(path) as im:
        im.load()
        if im.size != tuple(pixel_size):
            problems.append("pixels %s != %s" % (im.size, pixel_size))
    return problems
