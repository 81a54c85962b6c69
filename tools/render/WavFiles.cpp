#include "WavFiles.h"

namespace TWK::Render
{

bool readAudioFile (const juce::File& file, LoadedAudio& result, juce::String& error)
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

    if (reader->numChannels < 1 || reader->lengthInSamples < 0
        || reader->lengthInSamples > std::numeric_limits<int>::max() || ! (reader->sampleRate > 0.0))
    {
        error = "cannot read " + file.getFullPathName() + ": the file has no usable audio";
        return false;
    }

    result.sampleRate = reader->sampleRate;
    result.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);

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
