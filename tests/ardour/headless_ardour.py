"""Debian's headless Ardour 7 (ardour7-lua and ardour7-export on the "None (Dummy)" backend) with
the built plug-in, for the session checks that play audio through it.

Each Ardour gets a home folder of its own, so it never meets the user's settings, caches or
installed plug-ins: the LV2 is found through LV2_PATH, the VST3 through a link in that home's
~/.vst3 and the cache entry that Ardour's own scanner writes for it (a headless Ardour lists
only the VST3s its cache holds, and scans none itself). Sessions get one stereo track that plays a burst
pattern written here; the Lua side of Ardour 7.3 has no way to import a file, so the recording
is laid into the session as Ardour itself keeps a recorded take: a mono file per channel in the
session's audiofiles folder, a region over it on the track's playlist and the session range.
"""
import array
import glob
import math
import os
import shutil
import struct
import subprocess
import tempfile
import time
import unittest
import wave
import xml.etree.ElementTree as ElementTree

LV2_FOLDER = os.environ["QUILLON_LV2_FOLDER"]   # the folder that holds the built bundle, alone
PLUGIN_URI = os.environ["QUILLON_LV2_URI"]
VST3_BUNDLE = os.environ["QUILLON_VST3_BUNDLE"]

# How each format's plug-in is asked for in Ardour's Lua: the name it is listed under, its type.
FORMATS = {"LV2": (PLUGIN_URI, "LV2"), "VST3": ("Quillon VX-3", "VST3")}

# The plug-in's controls, as Ardour names them in both formats.
CONTROLS = ("Power", "Limit", "Link", "Gain", "Ratio", "Attack", "Release", "Output", "Ext SC")
# Ardour's bypass of each format (the LV2's lv2:enabled port, the VST3's bypass parameter) and
# the LV2's free-wheeling port: the host's, not the plug-in's controls.
HOST_CONTROLS = {"Enabled", "hidden", "Bypass"}

RATE = 48000
TRACK = "Drums"
SNAPSHOT = "session"

ARDOUR_DATA = "/usr/share/ardour7"
VST3_SCANNER = "/usr/lib/ardour7/ardour-vst3-scanner"
EXPORT_PRESET_ID = "4f1c2a7e-9b3d-4c55-8e21-6d0a5b7c3e90"   # ours, in the private home only

LUA_COMMON = """
function quillon_controls (proc)
  local out = {}
  local auto = proc:to_insert ():to_automatable ()
  for param in auto:all_automatable_params ():iter () do
    local ac = auto:automation_control (param, false)
    if not HOST_CONTROLS[ac:name ()] then out[#out + 1] = ac end
  end
  return out
end

function list_controls (tag, proc)
  for _, ac in ipairs (quillon_controls (proc)) do
    print (string.format ("control|%s|%s|%.9g|%s", tag, ac:name (), ac:get_value (), tostring (ac:desc ().toggled)))
  end
end

local function values (proc)
  local v = {}
  for _, ac in ipairs (quillon_controls (proc)) do v[#v + 1] = ac:get_value () end
  return v
end

local function same (a, b)
  for i = 1, math.max (#a, #b) do if a[i] ~= b[i] then return false end end
  return true
end

-- Loads a factory preset. An LV2 preset's values are Ardour's at once; a VST3 program's reach
-- Ardour's controls from the plug-in a few process cycles later, so this waits (for at most 50
-- rounds of two cycles) until they have changed and then hold still.
function load_factory_preset (proc, label)
  local plugin = proc:to_insert ():plugin (0)
  local before = values (proc)
  local preset = plugin:preset_by_label (label)
  assert (preset, "no preset " .. label)
  assert (plugin:load_preset (preset), "Ardour could not load the preset " .. label)
  local last = values (proc)
  for _ = 1, 50 do
    ARDOUR.LuaAPI.wait_for_process_callback (2, 1000)
    local now = values (proc)
    if same (now, last) and not same (now, before) then return end
    last = now
  end
end

-- A plug-in takes a value set from here in its next process cycle; a state saved before then
-- would still hold the old one.
function let_plugins_take_values ()
  assert (ARDOUR.LuaAPI.wait_for_process_callback (4, 5000), "the engine runs no process cycles")
end

function find_control (proc, name)
  for _, ac in ipairs (quillon_controls (proc)) do
    if ac:name () == name then return ac end
  end
  assert (false, "no control " .. name)
end

function add_quillon (s, track, index)
  local proc = ARDOUR.LuaAPI.new_plugin (s, "@ID@", ARDOUR.PluginType.@TYPE@, "")
  assert (not proc:isnil (), "Ardour could not load the plug-in")
  track:add_processor_by_index (proc, index, nil, true)
  for info in ARDOUR.LuaAPI.list_plugins ():iter () do
    if info.type == ARDOUR.PluginType.@TYPE@ and (info.name == "@ID@" or info.unique_id == "@ID@") then
      print ("plugin|" .. info.path)
    end
  end
  return proc
end

function print_session_range (s)
  local range = s:locations ():session_range_location ()
  assert (range, "the session has no range")
  print (string.format ("range|%d|%d|%d", range:start ():samples (), range:_end ():samples (), s:get_block_size ()))
end

function save (s)
  assert (s:save_state ("", false, false, false, false, false) == 0, "the session was not saved")
end
"""

MAKE_SESSION = """
AudioEngine:set_backend ("None (Dummy)", "", "")
local s = create_session ("@FOLDER@", "@SNAPSHOT@", @RATE@)
assert (s, "no session")
s:new_audio_track (2, 2, nil, 1, "@TRACK@", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
save (s)
close_session ()
print ("made")
"""


def write_burst_wav(path, seconds):
    """A stereo 16-bit WAV of loud tone bursts, four a second, each decaying within about a
    tenth of a second: level changes a compressor works on, the same in every quarter second.
    The channels differ (pitch and level), so the stereo link has something to do."""
    frames = bytearray()
    for n in range(round(RATE * seconds)):
        t = n / RATE
        envelope = 0.9 * math.exp(-(t % 0.25) / 0.06)
        left = envelope * math.sin(2 * math.pi * 220 * t)
        right = 0.8 * envelope * math.sin(2 * math.pi * 330 * t + 0.5)
        frames += struct.pack("<hh", round(left * 32767), round(right * 32767))
    with wave.open(path, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(bytes(frames))


def read_pcm_wav(path):
    """The channels of a 16-bit WAV as lists of floats in -1..1."""
    with wave.open(path, "rb") as source:
        channels = source.getnchannels()
        samples = array.array("h", source.readframes(source.getnframes()))
    return [[value / 32768.0 for value in samples[c::channels]] for c in range(channels)]


def read_float_wav(path):
    """The channels of a 32-bit float WAV (Ardour's exports; Python's wave module reads PCM only)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("%s is no WAV file" % path)
    position, fmt, samples = 12, None, None
    while position + 8 <= len(data):
        tag, size = struct.unpack_from("<4sI", data, position)
        body = data[position + 8:position + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body)
        elif tag == b"data":
            samples = array.array("f", body[:len(body) // 4 * 4])
        position += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise ValueError("%s has no format or no data" % path)
    code, channels, _, _, _, bits = fmt
    if bits != 32 or code not in (3, 0xFFFE):
        raise ValueError("%s is not 32-bit float (format %d, %d bits)" % (path, code, bits))
    return [samples[c::channels] for c in range(channels)]


def rms(channels, start, end):
    total = sum(value * value for channel in channels for value in channel[start:end])
    return math.sqrt(total / (len(channels) * (end - start)))


def max_difference(a, b, start=0, end=None):
    return max(abs(x - y) for first, second in zip(a, b) for x, y in zip(first[start:end], second[start:end]))


def embed_recording(folder, wav_path, name="bursts"):
    """Lays a stereo 16-bit WAV into the saved session at `folder` as the track's one region,
    from the start, and sets the session range to its length. Returns the length in samples."""
    session_file = os.path.join(folder, SNAPSHOT + ".ardour")
    tree = ElementTree.parse(session_file)
    root = tree.getroot()
    superclock = int(root.find("TempoMap").get("superclocks-per-second"))   # Ardour's unit of audio time
    with wave.open(wav_path, "rb") as source:
        channels, width, frames = source.getnchannels(), source.getsampwidth(), source.getnframes()
        data = source.readframes(frames)
    audiofiles = os.path.join(folder, "interchange", os.path.basename(folder), "audiofiles")

    counter = [int(root.get("id-counter"))]

    def new_id():
        counter[0] += 1
        return str(counter[0])

    sources = []
    for channel, side in enumerate("LR"[:channels]):
        file_name = "%s%%%s.wav" % (name, side)   # as Ardour names a stereo take's files
        with wave.open(os.path.join(audiofiles, file_name), "wb") as out:
            out.setnchannels(1)
            out.setsampwidth(width)
            out.setframerate(RATE)
            step = channels * width
            out.writeframes(b"".join(data[i:i + width] for i in range(channel * width, len(data), step)))
        sources.append(new_id())
        ElementTree.SubElement(root.find("Sources"), "Source", {
            "name": file_name, "type": "audio", "flags": "", "id": sources[-1], "natural-position": "a0",
            "channel": "0", "origin": "", "gain": "1"})

    length = frames * superclock // RATE

    def add_region(parent, whole_file):
        attributes = {"name": name, "muted": "0", "opaque": "1", "locked": "0", "automatic": "0",
                      "whole-file": whole_file, "start": "a0", "length": "a%d@a0" % length, "position": "a0",
                      "stretch": "1", "shift": "1", "layering-index": "0", "scale-amplitude": "1",
                      "id": new_id(), "type": "audio", "channels": str(channels)}
        for channel, source in enumerate(sources):
            attributes["source-%d" % channel] = attributes["master-source-%d" % channel] = source
        ElementTree.SubElement(parent, "Region", attributes)

    add_region(root.find("Regions"), "1")   # the whole-file region each take has
    route = next(r for r in root.find("Routes") if r.get("name") == TRACK)
    playlist = next(p for p in root.find("Playlists") if p.get("id") == route.get("audio-playlist"))
    add_region(playlist, "0")
    ElementTree.SubElement(root.find("Locations"), "Location", {
        "id": new_id(), "name": "session", "start": "a0", "end": "a%d" % length, "flags": "IsSessionRange",
        "locked": "0", "timestamp": str(int(time.time())), "cue": "0"})
    root.set("id-counter", str(counter[0]))
    tree.write(session_file, encoding="UTF-8", xml_declaration=True)
    return frames


def float_wav_format_id():
    """The id of Ardour's own export format for 32-bit float WAV files."""
    for path in sorted(glob.glob(os.path.join(ARDOUR_DATA, "export", "*.format"))):
        root = ElementTree.parse(path).getroot()
        encoding = root.find("Encoding")
        options = {o.get("name"): o.get("value") for o in root.iter("Option")}
        if encoding is not None and encoding.get("id") == "F_WAV" and options.get("sample-format") == "SF_Float":
            return root.get("id")
    raise RuntimeError("Ardour has no float WAV export format in %s" % ARDOUR_DATA)


def ardour_fpu_flags():
    """Ardour's own override of its processor detection (ARDOUR_FPU_FLAGS), or None to leave it.

    On processors with AVX-512F, Ardour 7.3 mixes, copies and scales with AVX-512 routines that
    corrupt its heap now and then: its exporter aborted in 5 to 11 of every 30 exports here with
    no plug-in in the session at all, and in none of 100 with the same processor's AVX and FMA
    routines. The flags are flush-to-zero, denormals-are-zero, SSE and SSE2 (0x0f), AVX (0x10)
    and FMA (0x40) where the processor has them: everything Ardour would choose but AVX-512F."""
    try:
        with open("/proc/cpuinfo") as f:
            line = next(l for l in f if l.startswith("flags"))
    except (OSError, StopIteration):
        return None
    flags = line.split(":", 1)[1].split()
    if "avx512f" not in flags:
        return None
    return str(0x0f | (0x10 if "avx" in flags else 0) | (0x40 if "fma" in flags else 0))


class HeadlessArdour:
    """A private home for one format's headless Ardour, and its sessions in there."""

    def __init__(self, plugin_format):
        self.format = plugin_format
        self.home = tempfile.mkdtemp(prefix="quillon-ardour-")
        self.folder = os.path.join(self.home, "session")
        self.env = dict(os.environ, HOME=self.home, LV2_PATH=LV2_FOLDER)
        self.env.pop("DISPLAY", None)   # the audio side needs none
        self.env.pop("VST3_PATH", None)   # Ardour adds it to ~/.vst3
        fpu_flags = ardour_fpu_flags()
        if fpu_flags is not None:
            self.env["ARDOUR_FPU_FLAGS"] = fpu_flags
        self.vst3_link = os.path.join(self.home, ".vst3", os.path.basename(VST3_BUNDLE))
        self._write_export_preset()

    def close(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def _write_export_preset(self):
        """An export preset for SimpleExport from Lua: float WAV at the session's rate, named by us."""
        folder = os.path.join(self.home, ".config", "ardour7", "export")
        os.makedirs(folder)
        with open(os.path.join(folder, "quillon-float.preset"), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                    '<ExportPreset id="%s" name="Quillon float WAV">\n'
                    '  <ExportFormat id="%s"/>\n'
                    '  <ExportFilename>\n'
                    '    <Folder relative="1" path="export"/>\n'
                    '    <Field name="timespan" enabled="1"/>\n'
                    '  </ExportFilename>\n'
                    '</ExportPreset>\n' % (EXPORT_PRESET_ID, float_wav_format_id()))

    def scan_vst3(self):
        """Links the built bundle into the private ~/.vst3 and has Ardour's scanner write its
        cache entry, the only VST3 this Ardour then lists. Returns (exit code, output)."""
        os.makedirs(os.path.dirname(self.vst3_link))
        os.symlink(VST3_BUNDLE, self.vst3_link)
        env = dict(self.env, LD_LIBRARY_PATH="/usr/lib/ardour7")
        result = subprocess.run([VST3_SCANNER, self.vst3_link], env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, timeout=120)
        return result.returncode, result.stdout

    def lua(self, script):
        """Runs a script in ardour7-lua, with the common functions and this session's names in it."""
        plugin_id, plugin_type = FORMATS[self.format]
        text = ("HOST_CONTROLS = { %s }\n" % ", ".join('["%s"] = true' % c for c in sorted(HOST_CONTROLS))
                + LUA_COMMON + script)
        for key, value in (("@FOLDER@", self.folder), ("@SNAPSHOT@", SNAPSHOT), ("@TRACK@", TRACK),
                           ("@RATE@", str(RATE)), ("@ID@", plugin_id), ("@TYPE@", plugin_type),
                           ("@PRESET_ID@", EXPORT_PRESET_ID)):
            text = text.replace(key, value)
        path = os.path.join(self.home, "script.lua")
        with open(path, "w") as f:
            f.write(text)
        return subprocess.run(["ardour7-lua", path], env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, timeout=180).stdout

    def make_session(self, seconds):
        """A saved session whose stereo track plays the burst pattern. Returns (Ardour's output
        or None when it made the session, the dry recording's path, its length in samples)."""
        output = self.lua(MAKE_SESSION)
        if "made" not in output.splitlines():
            return output, None, 0
        recording = os.path.join(self.home, "bursts.wav")
        write_burst_wav(recording, seconds)
        return None, recording, embed_recording(self.folder, recording)

    def export(self, output, timeout=120):
        """ardour7-export of the session range to a float WAV, under coreutils' timeout.
        Returns (exit code, Ardour's output)."""
        command = ["timeout", "-k", "10", str(timeout), "ardour7-export", "-b", "float", "-o", output,
                   self.folder, SNAPSHOT]
        result = subprocess.run(command, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True, timeout=timeout + 30)
        return result.returncode, result.stdout


class HeadlessArdourTest(unittest.TestCase):
    """A check with one format's headless Ardour, closed after each test."""

    def setUp(self):
        self.ardour = None

    def tearDown(self):
        if self.ardour:
            self.ardour.close()

    def start_session(self, plugin_format, seconds):
        """Headless Ardour for the format (the built VST3 scanned first) and a session whose track
        plays `seconds` of the recording: (ardour, the recording's path, its length in samples)."""
        self.ardour = ardour = HeadlessArdour(plugin_format)
        if plugin_format == "VST3":
            code, output = ardour.scan_vst3()
            self.assertEqual(code, 0, "Ardour's VST3 scanner failed on the bundle\n" + tail(output))
        failure, recording, length = ardour.make_session(seconds)
        self.assertIsNone(failure, "no session was made\n%s" % failure)
        return ardour, recording, length


# What glibc prints when it finds its heap corrupted, before it aborts the program.
HEAP_MESSAGES = ("double free or corruption", "munmap_chunk(): invalid pointer", "free(): invalid",
                 "corrupted size vs. prev_size", "malloc(): ")


def printed(output, tag):
    """The fields of each line that Lua printed as tag|field|field..."""
    return [line.split("|")[1:] for line in output.splitlines() if line.startswith(tag + "|")]


def controls(output, tag):
    """{name: (value, toggled)} of the controls a script listed under tag."""
    return {name: (float(value), toggled == "true") for t, name, value, toggled in printed(output, "control")
            if t == tag}


def tail(output, lines=40):
    """The last lines of Ardour's output, and a word on them when glibc found the heap corrupted."""
    text = "\n".join(output.splitlines()[-lines:])
    if any(message in output for message in HEAP_MESSAGES):
        # Seen with no plug-in in the session too, from Ardour 7.3's AVX-512 routines (ardour_fpu_flags).
        text += "\n(glibc found Ardour's heap corrupted, as Ardour 7.3's AVX-512 routines also do without the plug-in)"
    return text
