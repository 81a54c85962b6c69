/*
 * Builds small WAV, RF64, AIFF and AIFC files in memory and checks that readAudioFile either
 * returns their exact samples or refuses them with a fitting reason. samples() makes the data,
 * wavFormat() and extensibleFormat() the format fields, and riff() and aiff() the containers, with
 * Bytes::chunk() framing the parts. Scratch writes the result to a temporary file and hands it to
 * the reader. Both tests walk a table of cases. FRAMES and valueAt() serve the writing and the
 * checking side alike, so a change to either moves both.
 */
#include "WavFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace TWK::Render;

namespace
{
/** A file built byte by byte, in either byte order. */
struct Bytes
{
    std::vector<uint8_t> b;

    // The terminating zero is left out, so a four-letter id takes four bytes. The appenders return
    // *this, which lets a header be written as one chain in field order.
    Bytes& text (const char* s)                { while (*s != 0) b.push_back ((uint8_t) *s++); return *this; }
    Bytes& raw (const std::vector<uint8_t>& r) { b.insert (b.end(), r.begin(), r.end()); return *this; }
    // Only the low n bytes are written: le (0x1234, 2) appends 34 12. Dropping the higher bits is
    // what lets a sign-extended negative sample be passed as a 64-bit word.
    Bytes& le (uint64_t v, int n)              { for (int i = 0; i < n; ++i) b.push_back ((uint8_t) (v >> (8 * i))); return *this; }
    Bytes& be (uint64_t v, int n)              { for (int i = n; --i >= 0;) b.push_back ((uint8_t) (v >> (8 * i))); return *this; }

    /** A chunk: its name, its size in the container's byte order, its body, the pad to even. */
    Bytes& chunk (const char* id, const Bytes& body, bool bigEndian = false, int64_t statedSize = -1)
    {
        // A stated size replaces the real one in the header only; body and padding still follow
        // the bytes present. The parameter is 64-bit because 0xffffffff in an int would be
        // negative and count as not given.
        const auto size = statedSize >= 0 ? (uint64_t) statedSize : body.b.size();
        text (id);
        bigEndian ? be (size, 4) : le (size, 4);
        raw (body.b);

        // Chunks start on even offsets, but the pad byte is not part of the stated size: a body of
        // 3 bytes states 3 and takes 4.
        if ((body.b.size() & 1) != 0)
            b.push_back (0);

        return *this;
    }
};

// Four frames of values every sample size holds exactly: -1/2, -1/8, 1/4, 3/8 and so on.
constexpr int FRAMES = 4;
// Frame 1 gives (3 % 8 - 4) / 8 = -1/8 on channel 0 and (8 % 8 - 4) / 8 = -1/2 on channel 1. The
// first two channels differ in every frame, so swapped channels show.
float valueAt (int frame, int channel)   { return (float) ((frame * 3 + channel * 5) % 8 - 4) / 8.0f; }

/** The samples as a file of that encoding stores them. */
std::vector<uint8_t> samples (int channels, int bits, bool isFloat, bool bigEndian, bool unsignedBytes = false)
{
    Bytes out;

    for (int f = 0; f < FRAMES; ++f)
    {
        for (int c = 0; c < channels; ++c)
        {
            const auto v = valueAt (f, c);
            uint64_t word;

            if (isFloat)
            {
                // The bit pattern goes into an integer so that le() and be() can order its bytes.
                // It is a 32-bit pattern, so isFloat needs bits to be 32.
                uint32_t floatBits;
                std::memcpy (&floatBits, &v, 4);
                word = floatBits;
            }
            else
            {
                // Full scale is 2^(bits - 1), so -1/2 at 16 bits is -16384. 8-bit WAV is unsigned
                // around 128, where the same value is -64 + 128 = 64; 8-bit AIFF stays signed.
                const auto scaled = (int64_t) (v * (float) (int64_t (1) << (bits - 1)));
                word = (uint64_t) (unsignedBytes ? scaled + 128 : scaled);
            }

            bigEndian ? out.be (word, bits / 8) : out.le (word, bits / 8);
        }
    }

    return out.b;
}

Bytes wavFormat (int tag, int channels, int bits, int blockAlign = -1, uint32_t rate = 48000)
{
    // A negative blockAlign means the one that fits, such as 2 * 24 / 8 = 6 bytes a frame. Passing
    // one lets a case state a frame size that contradicts the other fields.
    const int align = blockAlign >= 0 ? blockAlign : channels * bits / 8;
    Bytes f;
    f.le ((uint64_t) tag, 2).le ((uint64_t) channels, 2).le (rate, 4).le (rate * (uint32_t) align, 4).le ((uint64_t) align, 2).le ((uint64_t) bits, 2);
    return f;
}

/** WAVE_FORMAT_EXTENSIBLE: the plain fields, then valid bits, the mask and the sub-format GUID. */
Bytes extensibleFormat (int subFormat, int channels, int bits, uint32_t mask, int validBits = -1, uint16_t guidData3 = 0x10)
{
    auto f = wavFormat (0xfffe, channels, bits);
    // The 22 counts what follows it: 2 bytes of valid bits, 4 of mask and the 16-byte GUID. The
    // GUID opens with the plain format tag, 1 for PCM or 3 for float; a different guidData3 turns
    // it into a sub-format the reader must refuse.
    f.le (22, 2).le ((uint64_t) (validBits >= 0 ? validBits : bits), 2).le (mask, 4);
    f.le ((uint64_t) subFormat, 4).le (0, 2).le (guidData3, 2).raw ({ 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 });
    return f;
}

Bytes riff (const Bytes& chunks, const char* kind = "RIFF")
{
    Bytes file;
    // The size counts the "WAVE" tag, hence the 4, but not the eight bytes up to its own end. RF64
    // puts 0xffffffff here and leaves the real sizes to its ds64 chunk.
    file.text (kind).le (std::string (kind) == "RF64" ? 0xffffffffu : 4 + chunks.b.size(), 4).text ("WAVE").raw (chunks.b);
    return file;
}

Bytes wav (const Bytes& format, const std::vector<uint8_t>& data)
{
    Bytes chunks;
    chunks.chunk ("fmt ", format).chunk ("data", Bytes().raw (data));
    return riff (chunks);
}

/** The rate as AIFF has it, 80-bit extended. */
Bytes extended (uint32_t rate)
{
    // Looks for the highest set bit, so the rate must not be 0. For 44100 it is bit 15: the
    // exponent field becomes 16383 + 15 = 16398, and the shift by 48 brings that bit to the top of
    // the mantissa, where this format stores its leading 1.
    int octave = 31;

    while ((rate >> octave) == 0)
        --octave;

    Bytes r;
    r.be ((uint64_t) (16383 + octave), 2).be ((uint64_t) rate << (63 - octave), 8);
    return r;
}

Bytes aiff (int channels, int bits, const char* compression, const std::vector<uint8_t>& data, uint32_t rate = 44100,
            uint32_t offset = 0)
{
    Bytes common;
    common.be ((uint64_t) channels, 2).be (FRAMES, 4).be ((uint64_t) bits, 2).raw (extended (rate).b);

    // AIFC adds the compression type and an empty name, which is a zero length byte padded to two.
    if (compression != nullptr)
        common.text (compression).be (0, 2);

    Bytes sound;
    // The filler between the offset field and the samples is 0xee, so a reader that ignores the
    // offset returns wrong values instead of silence.
    sound.be (offset, 4).be (0, 4).raw (std::vector<uint8_t> (offset, 0xee)).raw (data);

    Bytes chunks;
    // The three-letter ANNO text makes the reader step over a pad byte before it can find COMM.
    chunks.text (compression != nullptr ? "AIFC" : "AIFF").chunk ("ANNO", Bytes().text ("odd"), true)
          .chunk ("COMM", common, true).chunk ("SSND", sound, true);

    Bytes file;
    file.text ("FORM").be (chunks.b.size(), 4).raw (chunks.b);
    return file;
}

struct Scratch
{
    // AIFF cases get the .wav name too, so the reader has to tell the formats by content. The
    // temporary must be declared before file, which refers into it.
    juce::TemporaryFile temporary { ".wav" };
    const juce::File& file = temporary.getFile();

    bool read (const Bytes& bytes, LoadedAudio& audio, juce::String& error)
    {
        // EXPECT and not ASSERT, because ASSERT can only be used in functions returning void. Each
        // call replaces the previous case's content, so one Scratch serves a whole table.
        EXPECT_TRUE (file.replaceWithData (bytes.b.data(), bytes.b.size()));
        return readAudioFile (file, audio, error);
    }
};
} // namespace

TEST (AudioFileReading, EveryFormatTheRendererTakesReadsBackSampleForSample)
{
    // Chunks JUCE's reader would parse as metadata, one of them holding XML its parser once ran
    // off the end of: the renderer never hands them to it.
    Bytes foreign;
    foreign.chunk ("JUNK", Bytes().raw (std::vector<uint8_t> (27, 0)))
           .chunk ("iXML", Bytes().text ("<OK a=\"\x11\"><x>tA&#xx>tA&#xa"))
           .chunk ("bext", Bytes().raw (std::vector<uint8_t> (9, 0xff)));

    Bytes withForeignChunks;
    // LIST claims 0xfffffff0 bytes and holds 8. After the data chunk that must not stop the file
    // from reading; an overrunning chunk ahead of the data is refused in the next test.
    withForeignChunks.chunk ("fmt ", wavFormat (1, 2, 16)).raw (foreign.b).chunk ("data", Bytes().raw (samples (2, 16, false, false)))
                     .chunk ("LIST", Bytes().text ("adtlnote"), false, 0xfffffff0);

    Bytes rf64;
    // The second ds64 field is the data size, 4 frames * 2 channels * 2 bytes = 16. The reader has
    // to take it from here, since the data chunk states only 0xffffffff.
    rf64.chunk ("ds64", Bytes().le (0, 8).le ((uint64_t) FRAMES * 4, 8).le (FRAMES, 8).le (0, 4))
        .chunk ("fmt ", wavFormat (1, 2, 16)).chunk ("data", Bytes().raw (samples (2, 16, false, false)), false, 0xffffffff);

    struct Case { const char* what; Bytes file; int channels; double rate; };
    const Case CASES[] = {
        { "WAV 8-bit mono", wav (wavFormat (1, 1, 8), samples (1, 8, false, false, true)), 1, 48000.0 },
        { "WAV 16-bit stereo", wav (wavFormat (1, 2, 16), samples (2, 16, false, false)), 2, 48000.0 },
        { "WAV 24-bit stereo", wav (wavFormat (1, 2, 24), samples (2, 24, false, false)), 2, 48000.0 },
        { "WAV 32-bit stereo", wav (wavFormat (1, 2, 32), samples (2, 32, false, false)), 2, 48000.0 },
        { "WAV float mono", wav (wavFormat (3, 1, 32, -1, 96000), samples (1, 32, true, false)), 1, 96000.0 },
        { "extensible 24-bit stereo", wav (extensibleFormat (1, 2, 24, 0x3), samples (2, 24, false, false)), 2, 48000.0 },
        { "extensible float mono", wav (extensibleFormat (3, 1, 32, 0x4), samples (1, 32, true, false)), 1, 48000.0 },
        { "extensible 16-bit, no mask", wav (extensibleFormat (1, 2, 16, 0), samples (2, 16, false, false)), 2, 48000.0 },
        { "WAV with foreign chunks around the data", riff (withForeignChunks), 2, 48000.0 },
        { "RF64 16-bit stereo", riff (rf64, "RF64"), 2, 48000.0 },
        { "AIFF 16-bit stereo", aiff (2, 16, nullptr, samples (2, 16, false, true)), 2, 44100.0 },
        { "AIFF 8-bit mono", aiff (1, 8, nullptr, samples (1, 8, false, true)), 1, 44100.0 },
        { "AIFF 24-bit stereo, data after an offset", aiff (2, 24, nullptr, samples (2, 24, false, true), 22050, 6), 2, 22050.0 },
        { "AIFC little-endian 16-bit", aiff (1, 16, "sowt", samples (1, 16, false, false)), 1, 44100.0 },
        { "AIFC float stereo", aiff (2, 32, "fl32", samples (2, 32, true, true), 192000), 2, 192000.0 },
    };

    Scratch scratch;

    for (const auto& c : CASES)
    {
        LoadedAudio audio;
        juce::String error;
        // ASSERT here and on the dimensions below, because the sample loop would otherwise index a
        // missing or smaller buffer.
        ASSERT_TRUE (scratch.read (c.file, audio, error)) << c.what << ": " << error;
        EXPECT_EQ (audio.sampleRate, c.rate) << c.what;
        ASSERT_EQ (audio.samples.getNumChannels(), c.channels) << c.what;
        ASSERT_EQ (audio.samples.getNumSamples(), FRAMES) << c.what;

        // Exact: every value is a multiple of 1/8, which each sample size and float hold.
        for (int ch = 0; ch < c.channels; ++ch)
            for (int f = 0; f < FRAMES; ++f)
                EXPECT_EQ (audio.samples.getSample (ch, f), valueAt (f, ch)) << c.what << ", channel " << ch << ", frame " << f;
    }
}

TEST (AudioFileReading, HeadersTheRendererCannotTrustAreRefusedWithAReason)
{
    const auto pcm = samples (2, 16, false, false);

    Bytes twoFormats, noData, noFormat, pastTheEnd, noDs64;
    twoFormats.chunk ("fmt ", wavFormat (1, 2, 16)).chunk ("fmt ", wavFormat (1, 2, 16)).chunk ("data", Bytes().raw (pcm));
    noData.chunk ("fmt ", wavFormat (1, 2, 16)).chunk ("LIST", Bytes().text ("INFO"));
    noFormat.chunk ("data", Bytes().raw (pcm)).chunk ("LIST", Bytes().text ("INFO"));
    pastTheEnd.chunk ("LIST", Bytes().text ("INFO"), false, 4000).chunk ("fmt ", wavFormat (1, 2, 16)).chunk ("data", Bytes().raw (pcm));
    noDs64.chunk ("fmt ", wavFormat (1, 2, 16)).chunk ("data", Bytes().raw (pcm), false, 0xffffffff);

    auto shortExtensible = wavFormat (0xfffe, 2, 16);
    // An extension size of 0 ends the chunk at 18 bytes, before the valid bits, the mask and the
    // GUID that the tag promises.
    shortExtensible.le (0, 2);

    // The sound data chunk's offset field rewritten to point past the chunk's own end.
    auto offsetPastItsChunk = aiff (1, 16, nullptr, samples (1, 16, false, true));
    const auto ssnd = std::search (offsetPastItsChunk.b.begin(), offsetPastItsChunk.b.end(), "SSND", "SSND" + 4);
    ASSERT_NE (ssnd, offsetPastItsChunk.b.end());
    // The offset field starts after the 4-byte id and the 4-byte size. With 0x7f as its top byte
    // it reads 0x7f000000, far beyond a chunk body of 16 bytes.
    ssnd[8] = 0x7f;

    struct Case { const char* what; Bytes file; const char* reason; };
    // The first two masks set bits 18 and 31, while WAV defines speakers up to bit 17. Headers
    // with larger frames get four frames of zeros to match: 200 channels * 2 bytes * 4 = 1600, and
    // 8 bytes * 4 = 32.
    const Case CASES[] = {
        { "a mask bit past the defined speakers", wav (extensibleFormat (1, 2, 16, 0x40001), pcm), "channel mask names speakers WAV does not define" },
        { "the mask's sign bit", wav (extensibleFormat (1, 2, 16, 0x80000001), pcm), "channel mask names speakers WAV does not define" },
        { "three speakers for two channels", wav (extensibleFormat (1, 2, 16, 0x7), pcm), "more speakers than it has channels" },
        { "many channels and a mask", wav (extensibleFormat (1, 200, 16, 0x3), std::vector<uint8_t> (1600)), "has 200 channels" },
        { "12-bit samples", wav (wavFormat (1, 2, 12, 4), pcm), "12-bit samples are not a format the renderer reads" },
        { "64-bit floats", wav (wavFormat (3, 1, 64), std::vector<uint8_t> (32)), "64-bit floating-point samples" },
        { "a block align that does not fit", wav (wavFormat (1, 2, 16, 6), pcm), "frames of 6 bytes do not hold 2 samples of 16 bits" },
        { "more valid bits than the sample has", wav (extensibleFormat (1, 2, 16, 0x3, 20), pcm), "claims 20 valid bits in samples of 16" },
        { "an extensible format chunk cut short", wav (shortExtensible, pcm), "extensible format chunk is too short" },
        { "an unknown sub-format", wav (extensibleFormat (1, 2, 16, 0x3, -1, 0x0721), pcm), "sub-format other than PCM or float" },
        { "ADPCM", wav (wavFormat (2, 2, 4, 2048), pcm), "format 0x0002" },
        { "two format chunks", riff (twoFormats), "two format chunks" },
        { "no data chunk", riff (noData), "no data chunk" },
        { "no format chunk", riff (noFormat), "no format chunk" },
        { "a chunk past the end of the file", riff (pastTheEnd), "\"LIST\" chunk runs past the end of the file" },
        { "RF64 without its ds64 chunk", riff (noDs64, "RF64"), "no ds64 chunk" },
        { "a rate of 0", wav (wavFormat (1, 2, 16, -1, 0), pcm), "no usable audio" },
        { "a rate past what JUCE reads", wav (wavFormat (1, 2, 16, -1, 0x80000000u), pcm), "no usable audio" },
        { "compressed AIFC", aiff (1, 16, "ima4", samples (1, 16, false, true)), "AIFC compression \"ima4\"" },
        { "an AIFF rate of 1 Hz", aiff (1, 16, nullptr, samples (1, 16, false, true), 1), "no usable audio" },
        { "an AIFF sound offset past its chunk", offsetPastItsChunk, "sound data chunk is broken" },
    };

    Scratch scratch;

    for (const auto& c : CASES)
    {
        LoadedAudio audio;
        juce::String error;
        EXPECT_FALSE (scratch.read (c.file, audio, error)) << c.what;
        // Matching a fragment of the reason makes a case fail when its file is refused for some
        // other fault than the one built into it.
        EXPECT_TRUE (error.contains (c.reason)) << c.what << " -> " << error;
        EXPECT_TRUE (error.contains (scratch.file.getFileName())) << c.what << " -> " << error;
        EXPECT_FALSE (error.containsAnyOf ("\r\n")) << c.what;
    }
}
