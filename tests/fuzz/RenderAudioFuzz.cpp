// An audio file handed to the offline renderer: any bytes, read by the renderer's own reader
// with the rule the main input has.

#include "FuzzSupport.h"
#include "WavFiles.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto file = TWK::Fuzz::scratchFolder().getChildFile ("input.wav");
    TWK_FUZZ_CHECK (file.replaceWithData (data, size));

    TWK::Render::LoadedAudio loaded;
    juce::String error;

    // Either audio the file can hold, in one or two channels, or one line that names the file.
    if (TWK::Render::readAudioFile (file, loaded, error, { 2, "the main input takes mono or stereo" }))
    {
        const auto channels = loaded.samples.getNumChannels();
        TWK_FUZZ_CHECK (channels == 1 || channels == 2);
        TWK_FUZZ_CHECK (loaded.sampleRate > 0.0 && std::isfinite (loaded.sampleRate));
        TWK_FUZZ_CHECK ((juce::int64) loaded.samples.getNumSamples() * channels <= (juce::int64) size);
    }
    else
    {
        TWK_FUZZ_CHECK (error.contains (file.getFileName()));
        TWK_FUZZ_CHECK (! error.containsAnyOf ("\r\n"));
    }

    return 0;
}
