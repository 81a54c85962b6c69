#include "WavFiles.h"
#include "AudioFileHeader.h"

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

    // The renderer reads the header itself; JUCE's reader trusts the one it is given and sees
    // only a plain header made from what was read and checked here (AudioFileHeader.h).
    AudioFileHeader header;
    juce::String reason;

    {
        juce::FileInputStream in (file);

        if (! in.openedOk() || ! readAudioFileHeader (in, header, reason))
        {
            error = "cannot read " + file.getFullPathName() + ": "
                  + (in.openedOk() ? reason : "not a WAV or AIFF file the renderer understands");
            return false;
        }
    }

    const auto channels = header.channels;

    if (channels < 1 || ! (header.sampleRate > 0.0))
    {
        error = "cannot read " + file.getFullPathName() + ": the file has no usable audio";
        return false;
    }

    // Everything below comes from the file's header, so it is checked before any buffer is sized
    // from it: a damaged or hostile header must not make the renderer write past a buffer or
    // allocate gigabytes for audio that is not there.
    if (channels > rule.maximum)
    {
        error = file.getFileName() + " has " + juce::String (channels) + " channels; " + rule.says;
        return false;
    }

    if (const auto problem = header.encodingProblem(); problem.isNotEmpty())
    {
        error = "cannot read " + file.getFullPathName() + ": " + problem;
        return false;
    }

    const auto framesTheFileHolds = file.getSize() / header.blockAlign;

    if (header.claimedFrames > framesTheFileHolds)
    {
        error = "cannot read " + file.getFullPathName() + ": its header claims " + juce::String (header.claimedFrames)
              + " frames but the file holds at most " + juce::String (framesTheFileHolds);
        return false;
    }

    if (const auto limit = maximumFrames (header.sampleRate); header.claimedFrames > limit)
    {
        error = "cannot read " + file.getFullPathName() + ": it is longer than the renderer takes, "
              + juce::String (limit) + " frames (" + juce::String ((double) limit / header.sampleRate / 60.0, 1)
              + " minutes at its rate)";
        return false;
    }

    std::unique_ptr<juce::AudioFormat> format;

    if (header.container == AudioFileHeader::Container::wav)
        format = std::make_unique<juce::WavAudioFormat>();
    else
        format = std::make_unique<juce::AiffAudioFormat>();

    auto data = openAudioData (file, header);
    std::unique_ptr<juce::AudioFormatReader> reader (data != nullptr ? format->createReaderFor (data.release(), true) : nullptr);

    // JUCE's reader must see in the plain header what was checked here, or nothing is read.
    if (reader == nullptr || reader->numChannels != (unsigned int) channels || reader->sampleRate != header.sampleRate
        || reader->lengthInSamples != header.claimedFrames)
    {
        error = "cannot read the audio of " + file.getFullPathName();
        return false;
    }

    result.sampleRate = header.sampleRate;
    result.samples.setSize (channels, (int) header.claimedFrames);

    if (! reader->read (&result.samples, 0, (int) header.claimedFrames, 0, true, true))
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
