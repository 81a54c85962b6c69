#include "WavFiles.h"

namespace TWK::Render
{

namespace
{
    // The longest file the renderer reads: an hour at the file's rate, and never more frames
    // than fit a buffer of two gigabytes per channel pair.
    constexpr int maximumSeconds = 60 * 60;
    constexpr juce::int64 maximumFrameCount = juce::int64 (1) << 28;

    juce::int64 maximumFrames (double sampleRate)
    {
        // Compared in double first: a header may claim any rate.
        return (juce::int64) juce::jmin (sampleRate * maximumSeconds, (double) maximumFrameCount);
    }
} // namespace

bool readAudioFile (const juce::File& file, LoadedAudio& result, juce::String& error, const ChannelRule& rule)
{
    if (! file.existsAsFile())
    {
        error = "cannot find " + file.getFullPathName();
        return false;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
    {
        error = "cannot read " + file.getFullPathName() + ": not a WAV or AIFF file the renderer understands";
        return false;
    }

    // WAV and AIFF both store the channel count in 16 bits, which the reader sign-extends past
    // 32767: the count is taken back to what the header says before it is judged.
    const auto channels = (int) (reader->numChannels & 0xffffu);

    if (channels < 1 || reader->lengthInSamples < 0 || ! (reader->sampleRate > 0.0))
    {
        error = "cannot read " + file.getFullPathName() + ": the file has no usable audio";
        return false;
    }

    // Everything below comes from the file's header, so it is checked before any buffer is sized
    // from it: a damaged or hostile header must not make the renderer write past a buffer or
    // allocate gigabytes for audio that is not there.
    if (channels > rule.maximum || reader->numChannels != (unsigned int) channels)
    {
        error = file.getFileName() + " has " + juce::String (channels) + " channels; " + rule.says;
        return false;
    }

    const auto bytesPerFrame = (juce::int64) channels * juce::jmax (1, (int) reader->bitsPerSample / 8);
    const auto framesTheFileHolds = file.getSize() / bytesPerFrame;

    if (reader->lengthInSamples > framesTheFileHolds)
    {
        error = "cannot read " + file.getFullPathName() + ": its header claims " + juce::String (reader->lengthInSamples)
              + " frames but the file holds at most " + juce::String (framesTheFileHolds);
        return false;
    }

    if (const auto limit = maximumFrames (reader->sampleRate); reader->lengthInSamples > limit)
    {
        error = "cannot read " + file.getFullPathName() + ": it is longer than the renderer takes, "
              + juce::String (limit) + " frames (" + juce::String ((double) limit / reader->sampleRate / 60.0, 1)
              + " minutes at its rate)";
        return false;
    }

    result.sampleRate = reader->sampleRate;
    result.samples.setSize (channels, (int) reader->lengthInSamples);

    if (! reader->read (&result.samples, 0, (int) reader->lengthInSamples, 0, true, true))
    {
        error = "cannot read the audio of " + file.getFullPathName();
        return false;
    }

    return true;
}

bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                    juce::String& error)
{
    const juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

    {
        auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());

        if (! stream->openedOk())
        {
            error = "cannot write " + file.getFullPathName() + ": " + stream->getStatus().getErrorMessage();
            return false;
        }

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned int) samples.getNumChannels(), 32, {}, 0));

        if (writer == nullptr)
        {
            error = "cannot write " + file.getFullPathName() + ": no WAV writer for this format";
            return false;
        }

        stream.release();   // the writer owns it now

        if (! writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()))
        {
            error = "cannot write " + file.getFullPathName() + ": the disk refused the audio";
            return false;
        }
    }

    if (! temporary.overwriteTargetFileWithTemporary())
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    return true;
}

} // namespace TWK::Render
