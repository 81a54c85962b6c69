#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace TWK::Test
{

/** A WAV file written byte by byte, so a test can give it any header: a RIFF header, a "fmt "
    chunk, optionally an unrelated "LIST" chunk, then the "data" chunk. The offsets name the
    header fields the tests rewrite. */
struct RawWav
{
    std::vector<uint8_t> bytes;

    static constexpr size_t riffSizeAt = 4, formatSizeAt = 16, formatTagAt = 20, channelsAt = 22, rateAt = 24,
                            byteRateAt = 28, blockAlignAt = 32, bitsAt = 34;

    /** Where the data chunk's size field sits (it moves when a LIST chunk comes first). */
    size_t dataSizeAt = 40;

    /** A 16-bit PCM (or 32-bit float) file of a quiet ramp. */
    static RawWav make (int channels, int frames, double rate, bool asFloat = false, bool withList = false)
    {
        RawWav wav;
        const int bits = asFloat ? 32 : 16;
        const int blockAlign = channels * bits / 8;
        const auto dataBytes = (uint32_t) (frames * blockAlign);

        wav.text ("RIFF");
        wav.u32 (0);   // filled in below
        wav.text ("WAVEfmt ");
        wav.u32 (16);
        wav.u16 (asFloat ? 3 : 1);
        wav.u16 ((uint16_t) channels);
        wav.u32 ((uint32_t) rate);
        wav.u32 ((uint32_t) rate * (uint32_t) blockAlign);
        wav.u16 ((uint16_t) blockAlign);
        wav.u16 ((uint16_t) bits);

        if (withList)
        {
            wav.text ("LIST");
            wav.u32 (12);
            wav.text ("INFOISFT");
            wav.u32 (0);
        }

        wav.text ("data");
        wav.dataSizeAt = wav.bytes.size();
        wav.u32 (dataBytes);

        for (int i = 0; i < frames * channels; ++i)
        {
            const float value = 0.001f * (float) (i % 200);

            if (asFloat)
            {
                uint32_t raw;
                std::memcpy (&raw, &value, 4);
                wav.u32 (raw);
            }
            else
            {
                wav.u16 ((uint16_t) (int16_t) (value * 32767.0f));
            }
        }

        wav.put32 (riffSizeAt, (uint32_t) wav.bytes.size() - 8);
        return wav;
    }

    void put16 (size_t at, uint16_t v)   { bytes[at] = (uint8_t) v; bytes[at + 1] = (uint8_t) (v >> 8); }
    void put32 (size_t at, uint32_t v)   { for (int b = 0; b < 4; ++b) bytes[at + (size_t) b] = (uint8_t) (v >> (8 * b)); }

    bool writeTo (const juce::File& file) const   { return file.replaceWithData (bytes.data(), bytes.size()); }

private:
    void text (const char* s)   { while (*s != 0) bytes.push_back ((uint8_t) *s++); }
    void u16 (uint16_t v)       { bytes.push_back ((uint8_t) v); bytes.push_back ((uint8_t) (v >> 8)); }
    void u32 (uint32_t v)       { for (int b = 0; b < 4; ++b) bytes.push_back ((uint8_t) (v >> (8 * b))); }
};

} // namespace TWK::Test
