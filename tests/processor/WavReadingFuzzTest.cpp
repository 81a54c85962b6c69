#include "RawWav.h"
#include "WavFiles.h"

#include <gtest/gtest.h>

#include <random>

using namespace TWK::Render;
using TWK::Test::RawWav;

namespace
{
/** Values that sit on the edges a header parser gets wrong: zero, one, odd sizes, the signed
    boundary, all ones. */
constexpr uint32_t EDGES[] = { 0, 1, 2, 3, 7, 8, 0x7fff, 0xffff, 0x10000, 0x7fffffff, 0x80000000, 0xfffffff8, 0xffffffff };

struct Seed { const char* what; RawWav wav; };
} // namespace

// Every mutated file is either read into a buffer the file can fill, or refused with one line
// that names the file; under the ASan build nothing reads or writes out of bounds either.
TEST (WavReading, MutatedHeadersAreReadSafelyOrRefusedWithAReason)
{
    const juce::TemporaryFile scratch (".wav");
    const auto file = scratch.getFile();

    const Seed SEEDS[] = {
        { "16-bit stereo", RawWav::make (2, 300, 48000.0) },
        { "float mono with a LIST chunk", RawWav::make (1, 300, 44100.0, true, true) },
    };

    std::mt19937 random (20261213);
    int refused = 0, read = 0;

    for (int round = 0; round < 600; ++round)
    {
        const auto& seed = SEEDS[(size_t) round % std::size (SEEDS)];
        auto wav = seed.wav;
        const size_t sizeFields[] = { RawWav::riffSizeAt, RawWav::formatSizeAt, wav.dataSizeAt, wav.dataSizeAt - 12 };
        const size_t shortFields[] = { RawWav::formatTagAt, RawWav::channelsAt, RawWav::blockAlignAt, RawWav::bitsAt };
        const int mutations = 1 + (int) (random() % 3);

        for (int m = 0; m < mutations; ++m)
        {
            switch (random() % 5)
            {
                case 0: wav.put32 (sizeFields[random() % 4], EDGES[random() % std::size (EDGES)]); break;
                case 1: wav.put32 (sizeFields[random() % 4], (uint32_t) random()); break;
                case 2: wav.put16 (shortFields[random() % 4], (uint16_t) EDGES[random() % std::size (EDGES)]); break;
                case 3: wav.bytes[random() % (wav.dataSizeAt + 4)] = (uint8_t) random(); break;
                default: wav.bytes.resize (1 + random() % wav.bytes.size()); break;
            }
        }

        ASSERT_TRUE (wav.writeTo (file));

        LoadedAudio loaded;
        juce::String error;

        if (readAudioFile (file, loaded, error))
        {
            ++read;
            const auto channels = loaded.samples.getNumChannels();
            EXPECT_TRUE (channels == 1 || channels == 2) << seed.what << ", round " << round;
            EXPECT_LE ((juce::int64) loaded.samples.getNumSamples() * channels, file.getSize()) << seed.what << ", round " << round
                << ": more samples than the file has bytes";
        }
        else
        {
            ++refused;
            EXPECT_TRUE (error.contains (file.getFileName())) << seed.what << ", round " << round << ": " << error;
            EXPECT_FALSE (error.containsAnyOf ("\r\n")) << seed.what << ", round " << round;
        }
    }

    // The mutations must reach both ways, or the pass proves nothing about one of them.
    EXPECT_GT (read, 20);
    EXPECT_GT (refused, 20);
}
