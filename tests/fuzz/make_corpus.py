#!/usr/bin/env python3
"""Writes the fuzzing harnesses' seed corpora into tests/fuzz/corpus/<harness>/: a few small,
valid inputs of each kind, the same bytes every run. The files are committed; run this again
when a format changes.

    python3 tests/fuzz/make_corpus.py
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def write(harness, name, data):
    folder = os.path.join(CORPUS, harness)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


# ---- saved states ------------------------------------------------------------------------------
# The processor's state as AudioProcessor::copyXmlToBinary lays it out: "VC2!", the text's length
# (both 32-bit little-endian), the XML on one line, a NUL.
PARAMETERS = [("Attack", "0.5"), ("Ext SC", "0.0"), ("Gain", "0.5"), ("Gain Reduction", "0.0"), ("Limit", "0.0"),
              ("Link", "0.0"), ("Output", "0.611"), ("Power", "1.0"), ("Ratio", "0.0"), ("Release", "0.5")]


def state_block(text):
    raw = text.encode("utf-8")
    return b"VC2!" + struct.pack("<I", len(raw)) + raw + b"\0"


def state_text(root_attributes="", params=PARAMETERS):
    children = "".join('<PARAM id="%s" value="%s"/>' % p for p in params)
    return '<?xml version="1.0" encoding="UTF-8"?> <OK%s>%s</OK>' % (root_attributes, children)


STATES = {
    "default": state_text(),
    "with-program": state_text(' program="3"'),
    "one-parameter": '<?xml version="1.0" encoding="UTF-8"?> <OK><PARAM id="Gain" value="0.8"/></OK>',
    "escaped-values": '<?xml version="1.0" encoding="UTF-8"?> <OK a="&quot;&amp;&lt;&gt;&#9;&#10;&#233;&#128512;">'
                      "<PARAM id='Gain' value='0.25'></PARAM>\n  <PARAM id=\"Ratio\" value=\"0.75\" /></OK>",
    "empty-root": '<?xml version="1.0" encoding="UTF-8"?> <OK/>',
}

for name, text in STATES.items():
    write("state", name, state_block(text))


# ---- LV2 state -----------------------------------------------------------------------------------
# The property's value as Lv2Plugin::save stores it: the state block in JUCE's base 64 (its own
# alphabet, six bits at a time from the lowest, after the block's size and a dot), with its NUL.
# The harness reads a first byte that picks the property's type: 0 is atom:String.
JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64(block):
    bits = int.from_bytes(block, "little")
    chars = (len(block) * 8 + 5) // 6
    return "%d.%s" % (len(block), "".join(JUCE_BASE64[(bits >> (6 * i)) & 63] for i in range(chars)))


for name in ("default", "with-program", "one-parameter"):
    write("lv2_state", name, b"\0" + juce_base64(state_block(STATES[name])).encode("ascii") + b"\0")


# ---- LV2 features ------------------------------------------------------------------------------
# The harness's own layout (Lv2FeaturesFuzz.cpp): refusals, the options (context, subject, key,
# type, size, has-value, value bytes), then the features (kind, and for kind 5 a URI and data).
INT, LONG, FLOAT, DOUBLE = 0, 1, 2, 3
MAX, NOMINAL, RATE = 0, 1, 2


def option(key, kind, value):
    encoded = struct.pack({INT: "<i", LONG: "<q", FLOAT: "<f", DOUBLE: "<d"}[kind], value)
    return bytes([0, 0, key, kind, len(encoded), 1]) + encoded


def features_input(options, features, refusals=0):
    return bytes([refusals, len(options)]) + b"".join(options) + bytes([len(features)]) + bytes(features)


MAP, OPTIONS = 0, 1
write("lv2_features", "map-and-block-lengths",
      features_input([option(MAX, INT, 512), option(NOMINAL, INT, 256), option(RATE, FLOAT, 48000.0)], [MAP, OPTIONS]))
write("lv2_features", "long-and-double", features_input([option(MAX, LONG, 8192), option(RATE, DOUBLE, 96000.0)], [OPTIONS, MAP]))
write("lv2_features", "map-only", features_input([], [MAP]))


# ---- settings file -------------------------------------------------------------------------------
write("settings", "all-three.json", '{\n  "knob_mode": "circular",\n  "knob_sensitivity": "low",\n  "gui_size": "xxl"\n}')
write("settings", "one-key.json", '{"gui_size": "xl"}')
write("settings", "odd-values.json", '{"knob_mode": true, "gui_size": ["xxl", 1.5e3, -2], "knob_sensitivity": null}')


# ---- renderer's audio files --------------------------------------------------------------------
def ramp(frames, channels, pack):
    return b"".join(pack((i * 7 + c * 3) % 100 / 200.0) for i in range(frames) for c in range(channels))


def wav(channels, bits, tag=1, frames=24, extensible=False, mask=0, rf64=False):
    rate = 48000
    align = channels * bits // 8

    if tag == 3:
        data = ramp(frames, channels, lambda v: struct.pack("<f", v))
    elif bits == 8:
        data = ramp(frames, channels, lambda v: bytes([128 + int(v * 100)]))
    else:
        data = ramp(frames, channels, lambda v: int(v * (2 ** (bits - 1) - 1)).to_bytes(bits // 8, "little", signed=True))

    if extensible:
        guid = struct.pack("<IHH", tag, 0, 0x10) + bytes([0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71])
        fmt = struct.pack("<HHIIHHHHI", 0xFFFE, channels, rate, rate * align, align, bits, 22, bits, mask) + guid
    else:
        fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits)

    chunks = b"fmt " + struct.pack("<I", len(fmt)) + fmt
    chunks += b"LIST" + struct.pack("<I", 12) + b"INFOISFT" + struct.pack("<I", 0)

    if rf64:
        ds64 = struct.pack("<QQQI", 4 + 36 + len(chunks) + 8 + len(data), len(data), frames, 0)
        body = b"WAVE" + b"ds64" + struct.pack("<I", len(ds64)) + ds64 + chunks + b"data" + struct.pack("<I", 0xFFFFFFFF) + data
        return b"RF64" + struct.pack("<I", 0xFFFFFFFF) + body

    body = b"WAVE" + chunks + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def extended80(rate):
    exponent = rate.bit_length() - 1
    return struct.pack(">HQ", 16383 + exponent, rate << (63 - exponent))


def aiff(channels, bits, compression=None, frames=24):
    if compression == b"fl32":
        data = ramp(frames, channels, lambda v: struct.pack(">f", v))
    else:
        order = "little" if compression == b"sowt" else "big"
        data = ramp(frames, channels, lambda v: int(v * (2 ** (bits - 1) - 1)).to_bytes(bits // 8, order, signed=True))

    comm = struct.pack(">hIh", channels, frames, bits) + extended80(44100)
    form = b"AIFF"

    if compression is not None:
        comm += compression + b"\0\0"
        form = b"AIFC"

    ssnd = struct.pack(">II", 0, 0) + data
    body = form + b"COMM" + struct.pack(">I", len(comm)) + comm + b"SSND" + struct.pack(">I", len(ssnd)) + ssnd
    return b"FORM" + struct.pack(">I", len(body)) + body


write("render_audio", "pcm16-stereo.wav", wav(2, 16))
write("render_audio", "pcm8-mono.wav", wav(1, 8))
write("render_audio", "pcm24-stereo.wav", wav(2, 24))
write("render_audio", "float-mono.wav", wav(1, 32, tag=3))
write("render_audio", "extensible-pcm32-stereo.wav", wav(2, 32, extensible=True, mask=3))
write("render_audio", "extensible-float-mono.wav", wav(1, 32, tag=3, extensible=True, mask=4))
write("render_audio", "rf64-pcm16-stereo.wav", wav(2, 16, rf64=True))
write("render_audio", "pcm16-stereo.aiff", aiff(2, 16))
write("render_audio", "sowt-mono.aifc", aiff(1, 16, b"sowt"))
write("render_audio", "fl32-stereo.aifc", aiff(2, 32, b"fl32"))


# ---- renderer's command line ---------------------------------------------------------------------
# The words main() gets, each ended by a NUL.
def words(*args):
    return b"".join(a.encode("utf-8") + b"\0" for a in args)


write("render_arguments", "render", words("in.wav", "out.wav", "--set", "Gain=0.7", "--set", "Ext SC=1", "--block", "64",
                                          "--double", "--raw", "--preset", "Punchy", "--sidechain", "key.wav"))
write("render_arguments", "demo", words("--demo", "folder"))
write("render_arguments", "describe", words("--describe", "--preset", "Tight", "--set", "Ratio=.5e0"))
write("render_arguments", "list", words("--list-presets"))
