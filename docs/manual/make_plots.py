#!/usr/bin/python3
"""Draws the manual's measurement plots by running test signals through quillon-render.

    make_plots.py RENDERER OUTPUT_FOLDER

Every curve comes from the real processor: the script synthesises the signals, writes them as
WAV files, renders them with quillon-render (latency compensated, Output left at its default)
and compares what comes out with what went in. It writes gr-drums.svg and static-curve.svg
into OUTPUT_FOLDER and the numbers behind them as .csv files beside them.
"""

import os
import struct
import subprocess
import sys
import tempfile

import numpy as np
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

SAMPLE_RATE = 48000

INK = "#22262c"
RED = "#c8312b"
BLUE = "#2f6db3"
GREY = "#9aa1ab"

plt.rcParams.update({
    "font.family": "DejaVu Sans",
    "font.size": 9,
    "axes.edgecolor": INK,
    "axes.labelcolor": INK,
    "xtick.color": INK,
    "ytick.color": INK,
    "axes.grid": True,
    "grid.color": "#d9dce1",
    "grid.linewidth": 0.6,
    "axes.spines.top": False,
    "axes.spines.right": False,
    "svg.fonttype": "path",
    "svg.hashsalt": "quillon-manual",   # the same SVG text on every run
})


# ---------------------------------------------------------------------------------------------
# WAV files (32-bit float)

def write_wav(path, data):
    data = np.asarray(data, dtype="<f4")
    if data.ndim == 1:
        data = data[:, None]
    channels = data.shape[1]
    payload = data.tobytes()
    header = (b"RIFF" + struct.pack("<I", 36 + len(payload)) + b"WAVE"
              + b"fmt " + struct.pack("<IHHIIHH", 16, 3, channels, SAMPLE_RATE,
                                      SAMPLE_RATE * channels * 4, channels * 4, 32)
              + b"data" + struct.pack("<I", len(payload)))
    with open(path, "wb") as f:
        f.write(header + payload)


def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise RuntimeError(path + " is not a WAV file")
    position, channels, sample_format, bits = 12, None, None, None
    while position + 8 <= len(data):
        chunk = data[position:position + 4]
        size = struct.unpack("<I", data[position + 4:position + 8])[0]
        body = data[position + 8:position + 8 + size]
        if chunk == b"fmt ":
            sample_format, channels, _, _, _, bits = struct.unpack("<HHIIHH", body[:16])
        elif chunk == b"data":
            if sample_format == 0xFFFE:   # WAVE_FORMAT_EXTENSIBLE: the real format follows
                sample_format = 3
            if sample_format != 3 or bits != 32:
                raise RuntimeError(path + ": expected 32-bit float samples")
            return np.frombuffer(body, dtype="<f4").reshape(-1, channels).astype(np.float64)
        position += 8 + size + (size & 1)
    raise RuntimeError(path + " has no data chunk")


class Renderer:
    def __init__(self, program, folder):
        self.program = program
        self.folder = folder
        self.count = 0

    def render(self, signal, settings):
        """Runs a mono signal (played on both channels) through the plug-in; returns channel 0."""
        self.count += 1
        source = os.path.join(self.folder, "in-%03d.wav" % self.count)
        result = os.path.join(self.folder, "out-%03d.wav" % self.count)
        write_wav(source, np.stack([signal, signal], axis=1))
        command = [self.program, source, result]
        for name, value in settings.items():
            command += ["--set", "%s=%s" % (name, value)]
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        out = read_wav(result)[:, 0]
        os.remove(source)
        os.remove(result)
        return out

    def texts(self, settings):
        """The value texts the host shows for these settings, by parameter ID."""
        command = [self.program, "--describe"]
        for name, value in settings.items():
            command += ["--set", "%s=%s" % (name, value)]
        listing = subprocess.run(command, check=True, capture_output=True, text=True).stdout
        texts = {}
        for line in listing.splitlines():
            fields = line.split("\t")
            if len(fields) == 3 and "(" in fields[2]:
                texts[fields[0]] = fields[2][fields[2].index("(") + 1:fields[2].rindex(")")]
        return texts


# ---------------------------------------------------------------------------------------------
# The drum loop

def drum_loop(seconds=4.0, tempo=120.0):
    """Two bars of kick, snare and hats, the same samples on every run; peaks near -1 dBFS."""
    rng = np.random.default_rng(20260301)
    n = int(seconds * SAMPLE_RATE)
    out = np.zeros(n)
    sixteenth = 60.0 / tempo / 4.0

    def place(start, sound):
        i = int(round(start * SAMPLE_RATE))
        length = min(len(sound), n - i)
        if length > 0:
            out[i:i + length] += sound[:length]

    t = np.arange(int(0.6 * SAMPLE_RATE)) / SAMPLE_RATE
    kick_phase = 2 * np.pi * (48.0 * t + 100.0 / 30.0 * (1.0 - np.exp(-30.0 * t)))
    kick = 0.85 * np.sin(kick_phase) * np.exp(-7.0 * t)
    noise = rng.standard_normal(len(t))
    snare_noise = np.convolve(noise, [0.5, -0.5], mode="same")   # brighter than plain noise
    snare = (0.45 * snare_noise + 0.35 * np.sin(2 * np.pi * 185.0 * t)) * np.exp(-20.0 * t)
    hat_noise = np.diff(rng.standard_normal(len(t) + 1))
    closed_hat = 0.10 * hat_noise * np.exp(-90.0 * t)

    for step in range(int(seconds / sixteenth)):
        in_bar = step % 16
        start = step * sixteenth
        if in_bar in (0, 7, 8, 10):
            place(start, kick)
        if in_bar in (4, 12):
            place(start, snare)
        if in_bar % 2 == 0:
            place(start, closed_hat)
    return out / np.max(np.abs(out)) * 10 ** (-1.0 / 20.0)


def window_power(x, length):
    """Mean square over a centred sliding window of `length` samples."""
    kernel = np.ones(length) / length
    return np.convolve(x * x, kernel, mode="same")


def gain_reduction_plot(renderer, folder):
    loop = drum_loop()
    quiet = loop * 10 ** (-50.0 / 20.0)   # 50 dB down: far below where the compressor acts
    window = int(0.005 * SAMPLE_RATE)     # 5 ms windows

    common = {"Gain": 0.85, "Ratio": 0.5}
    settings = [
        ("fast", dict(common, Attack=0.05, Release=0.05), RED),
        ("slow", dict(common, Attack=0.9, Release=0.8), BLUE),
    ]

    in_power = window_power(loop, window)
    quiet_in_power = window_power(quiet, window)
    audible = in_power > 10 ** (-50.0 / 10.0)   # leave out the near-silent gaps

    time = np.arange(len(loop)) / SAMPLE_RATE
    fig, (wave_axes, gr_axes) = plt.subplots(2, 1, figsize=(7.0, 4.0), sharex=True,
                                             height_ratios=[1, 2.2])
    wave_axes.plot(time, loop, color=GREY, linewidth=0.4)
    wave_axes.set_ylim(-1.05, 1.05)
    wave_axes.set_yticks([-1, 0, 1])
    wave_axes.set_ylabel("input")
    wave_axes.grid(False)

    rows = [time[::48]]
    header = ["time_s"]
    for name, setting, colour in settings:
        loud_out = renderer.render(loop, setting)
        quiet_out = renderer.render(quiet, setting)
        loud_gain = 10 * np.log10(window_power(loud_out, window) / in_power)
        rest_gain = 10 * np.log10(window_power(quiet_out, window) / quiet_in_power)
        reduction = rest_gain - loud_gain
        reduction[~audible] = np.nan
        texts = renderer.texts(setting)
        label = "%s: Attack %s, Release %s" % (name, texts["Attack"], texts["Release"])
        gr_axes.plot(time, reduction, color=colour, linewidth=1.1, label=label)
        rows.append(reduction[::48])
        header.append("gr_db_" + name)

    texts = renderer.texts(settings[0][1])
    gr_axes.set_ylim(max(16.0, np.nanmax(np.array(rows[1:])) + 1.0), -0.5)
    gr_axes.set_ylabel("gain reduction (dB)")
    gr_axes.set_xlabel("time (s)")
    gr_axes.set_xlim(0, time[-1])
    gr_axes.set_title("Gain %s, Ratio %s, Output %s, Limit and Link On"
                      % (texts["Gain"], texts["Ratio"], texts["Output"]), fontsize=9, loc="left")
    fig.align_ylabels()
    handles, labels = gr_axes.get_legend_handles_labels()
    fig.legend(handles, labels, loc="lower center", ncol=2, frameon=False)
    fig.tight_layout(pad=0.3, rect=(0, 0.07, 1, 1))
    fig.savefig(os.path.join(folder, "gr-drums.svg"), metadata={"Date": None})
    plt.close(fig)

    np.savetxt(os.path.join(folder, "gr-drums.csv"), np.array(rows).T, delimiter=",",
               header=",".join(header), comments="", fmt="%.4f")


# ---------------------------------------------------------------------------------------------
# The static curve

def static_curve_plot(renderer, folder):
    levels = np.arange(-60.0, 0.5, 2.0)   # peak level of the tone, dBFS
    seconds, measured = 2.0, 0.4          # settle, then measure the last 0.4 s
    t = np.arange(int(seconds * SAMPLE_RATE)) / SAMPLE_RATE
    fade = np.minimum(1.0, t / 0.005)

    gains = [(0.7, BLUE), (1.0, RED)]
    fig, (curve_axes, gr_axes) = plt.subplots(1, 2, figsize=(7.0, 3.5))
    curve_axes.plot([-60, 0], [-60, 0], color=GREY, linewidth=0.8, linestyle="--", label="1:1")

    rows = [levels]
    header = ["input_dbfs"]
    for gain, colour in gains:
        setting = {"Gain": gain}
        out_levels = []
        for level in levels:
            tone = 10 ** (level / 20.0) * np.sin(2 * np.pi * 997.0 * t) * fade
            out = renderer.render(tone, setting)
            tail = out[-int(measured * SAMPLE_RATE):]
            out_levels.append(20 * np.log10(np.sqrt(2.0 * np.mean(tail * tail))))
        out_levels = np.array(out_levels)
        rest = out_levels[0] - levels[0]   # the gain for a quiet tone
        reduction = rest - (out_levels - levels)
        label = "Gain %s" % renderer.texts(setting)["Gain"]
        curve_axes.plot(levels, out_levels, color=colour, linewidth=1.4, marker="o", markersize=2.2, label=label)
        gr_axes.plot(levels, reduction, color=colour, linewidth=1.4, marker="o", markersize=2.2, label=label)
        rows += [out_levels, reduction]
        header += ["out_dbfs_gain_%g" % gain, "gr_db_gain_%g" % gain]

    texts = renderer.texts({})
    curve_axes.set_xlabel("input level (dBFS, sine peak)")
    curve_axes.set_ylabel("output level (dBFS)")
    curve_axes.set_xlim(-62, 2)
    curve_axes.set_xticks(range(-60, 1, 10))
    curve_axes.set_title("Ratio %s, Attack %s, Release %s, Output %s"
                         % (texts["Ratio"], texts["Attack"], texts["Release"], texts["Output"]),
                         fontsize=8, loc="left")
    gr_axes.set_xlabel("input level (dBFS, sine peak)")
    gr_axes.set_ylabel("gain reduction (dB)")
    gr_axes.set_xlim(-62, 2)
    gr_axes.set_xticks(range(-60, 1, 10))
    gr_axes.set_ylim(bottom=-0.5)
    handles, labels = curve_axes.get_legend_handles_labels()
    fig.legend(handles, labels, loc="lower center", ncol=3, frameon=False)
    fig.tight_layout(pad=0.3, w_pad=1.5, rect=(0, 0.08, 1, 1))
    fig.savefig(os.path.join(folder, "static-curve.svg"), metadata={"Date": None})
    plt.close(fig)

    np.savetxt(os.path.join(folder, "static-curve.csv"), np.array(rows).T, delimiter=",",
               header=",".join(header), comments="", fmt="%.3f")


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_plots.py RENDERER OUTPUT_FOLDER")
    program, folder = sys.argv[1], sys.argv[2]
    if not os.access(program, os.X_OK):
        sys.exit("make_plots.py: cannot run %s (build the project first)" % program)
    os.makedirs(folder, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="quillon-plots-") as scratch:
        renderer = Renderer(program, scratch)
        gain_reduction_plot(renderer, folder)
        static_curve_plot(renderer, folder)
    print("plots written to " + folder)


if __name__ == "__main__":
    main()
