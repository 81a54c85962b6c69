"""The LV2 bundle built for 64-bit ARM, run by the project's lilv host built for 64-bit ARM under
qemu, against the x86-64 build's bundle in the x86-64 host: the same input, presets and port
values, at rates that take each oversampling factor, with and without the side-chain.

The arm64 build runs the engine's baseline kernels, so it must agree to 1e-12 of full scale with
the x86-64 build on its baseline kernels (QUILLON_BASELINE_ONLY=1). Where the x86-64 processor
has AVX2 and FMA, its resamplers fuse their multiply-adds and round once where the baseline
rounds twice: against that path the float renders may part by a float step of the quietest
samples, well under 1e-9 of full scale.

  python3 tests/arm64/lv2_renders_test.py X86_BUILD_DIR ARM64_BUILD_DIR
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import wave

URI = "https://tarnwickaudio.com/plugins/quillon-vx3"
QEMU = ["qemu-aarch64-static", "-L", "/usr/aarch64-linux-gnu"]
BUNDLE = os.path.join("source", "QuillonVX3_artefacts", "Release", "LV2", "QuillonVX3.lv2")

# Preset, port values (in the panel's units), rate, whether the side-chain carries a signal.
CASES = [
    ("Default", [], 44100, False),
    ("Smashed", [], 48000, False),
    ("Punchy", ["ext_sc=1", "gain=25"], 96000, True),
    ("Tight", ["link=0", "ratio=10", "output=-7.3592"], 192000, False),
]


def write_input(path, rate, channels, seconds=1.5):
    """Loud drum-like bursts and a quieter tone, 24-bit PCM."""
    frames = int(rate * seconds)
    data = bytearray()
    for i in range(frames):
        t = i / rate
        burst = math.exp(-30.0 * (t % 0.25)) * math.sin(2 * math.pi * 90 * t)
        for c in range(channels):
            value = 0.8 * burst + 0.1 * math.sin(2 * math.pi * (440 + 110 * c) * t)
            data += struct.pack("<i", int(max(-1.0, min(1.0, value)) * 8388607))[:3]
    with wave.open(path, "wb") as f:
        f.setnchannels(channels)
        f.setsampwidth(3)
        f.setframerate(rate)
        f.writeframes(bytes(data))


def read_float_wav(path):
    """The samples of the float WAV lilv_apply writes, interleaved."""
    with open(path, "rb") as f:
        data = f.read()
    position = 12
    while position < len(data):
        chunk, size = data[position:position + 4], struct.unpack("<I", data[position + 4:position + 8])[0]
        if chunk == b"data":
            body = data[position + 8:position + 8 + size]
            return struct.unpack("<%df" % (len(body) // 4), body)
        position += 8 + size + (size & 1)
    raise ValueError("no data chunk in " + path)


class Arm64Renders(unittest.TestCase):
    def test_the_arm64_bundle_renders_what_the_x86_64_one_does(self):
        x86, arm = sys.argv[1], sys.argv[2]
        with tempfile.TemporaryDirectory(prefix="quillon-arm64-") as folder:
            for preset, settings, rate, side_chain in CASES:
                with self.subTest(preset=preset, rate=rate):
                    source = os.path.join(folder, "in-%d-%d.wav" % (rate, side_chain))
                    write_input(source, rate, 4 if side_chain else 2)
                    renders = []
                    for build, prefix, baseline in ((x86, [], True), (x86, [], False), (arm, QEMU, False)):
                        out = os.path.join(folder, "out-%s-%d.wav" % (preset, len(renders)))
                        command = prefix + [os.path.join(build, "tests", "lilv_apply"), URI, source, out,
                                            "--bundle", os.path.join(build, BUNDLE), "--preset", preset]
                        for setting in settings:
                            command += ["--set", setting]
                        env = dict(os.environ, QUILLON_BASELINE_ONLY="1" if baseline else "0")
                        result = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                                text=True, timeout=600)
                        self.assertEqual(result.returncode, 0, result.stdout)
                        self.assertIn(os.path.join(build, BUNDLE), result.stdout, "not the bundle of that build")
                        renders.append(read_float_wav(out))
                    x86_baseline, x86_fastest, arm_render = renders
                    self.assertEqual(len(x86_baseline), len(arm_render))
                    self.assertEqual(len(x86_fastest), len(arm_render))
                    self.assertLessEqual(max(abs(a - b) for a, b in zip(x86_baseline, arm_render)), 1e-12,
                                         "%s at %d Hz, against x86-64's baseline kernels" % (preset, rate))
                    self.assertLessEqual(max(abs(a - b) for a, b in zip(x86_fastest, arm_render)), 1e-9,
                                         "%s at %d Hz, against x86-64's fastest kernels" % (preset, rate))
                    self.assertGreater(max(abs(v) for v in arm_render), 0.01, "the render is silent")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
