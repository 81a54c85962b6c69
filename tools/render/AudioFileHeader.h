#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace TWK::Render
{

/** What a WAV or AIFF file says about its audio, as the renderer reads the header itself.

    JUCE's readers trust their headers: a channel mask, a chunk size or a sample size from the
    file reaches their arithmetic and their tables unchecked. So the renderer reads the chunks
    itself, judges every field it needs, and hands JUCE's reader only a header of its own making
    for the facts found here, followed by the file's sample data (openAudioData). No chunk of the
    file but its format and its samples ever reaches JUCE.
*/
struct AudioFileHeader
{
    enum class Container { wav, aiff };
    enum class Encoding { integer, floatingPoint };

    Container container = Container::wav;
    Encoding encoding = Encoding::integer;
    bool littleEndian = true;            // WAV always; AIFC's "sowt"
    int channels = 0;                    // as the header states them, 0 to 65535
    int bitsPerSample = 0;
    int validBits = 0;                   // WAVE_FORMAT_EXTENSIBLE's, else 0
    int blockAlign = 0;                  // bytes per frame, as the header states it
    juce::uint32 channelMask = 0;        // WAVE_FORMAT_EXTENSIBLE's, else 0
    juce::String unsupportedFormat;      // the name of a format the renderer does not read, if it has one
    double sampleRate = 0.0;             // 0 when the header gives none the renderer can use
    juce::int64 dataStart = 0;           // where the first frame starts in the file
    juce::int64 dataBytes = 0;           // as the header claims them; may run past the file's end
    juce::int64 claimedFrames = 0;

    /** The bits WAVE_FORMAT_EXTENSIBLE defines for speaker positions, front left to top back right. */
    static constexpr juce::uint32 definedSpeakers = 0x3ffff;

    /** Why the samples are not in a form the renderer reads, or empty when they are: 8, 16, 24 or
        32-bit integers or 32-bit floats, frames of exactly one sample per channel, and for a
        WAVE_FORMAT_EXTENSIBLE file valid bits within the sample and a channel mask of speakers
        WAV defines, no more than there are channels. */
    juce::String encodingProblem() const;
};

/** Reads the header of a WAV (RIFF or RF64) or AIFF (AIFF or AIFC) file from `in`: its chunks,
    each inside the file, then its format and where its samples are. Returns false with a reason
    for the error line when the file is no such file or its chunks are broken. */
bool readAudioFileHeader (juce::InputStream& in, AudioFileHeader& header, juce::String& reason);

/** The file as JUCE's reader gets it: a plain header of that container written from `header`,
    then `header.claimedFrames` frames from the file's data (fewer if the file ends first).
    Only call with a header whose encodingProblem() is empty. */
std::unique_ptr<juce::InputStream> openAudioData (const juce::File& file, const AudioFileHeader& header);

} // namespace TWK::Render
