/*
 * Reads the chunks of a WAV, RF64, AIFF or AIFC file into one set of facts, then presents the
 * samples behind a freshly written plain header, so that JUCE's reader meets nothing else from the
 * original one. readAudioFileHeader picks the parser from the first twelve bytes and gives a
 * reason when it refuses. Parsing succeeds even for encodings the renderer cannot read; the caller
 * has to ask encodingProblem before it calls openAudioData. Sizes are kept as the file claims
 * them, so a shortened file shows up only as short reads.
 */
#include "AudioFileHeader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace TWK::Render
{

namespace
{
    // Built byte by byte, so neither the machine's byte order nor alignment matters: 44 AC gives
    // 0xAC44, which is 44100. The casts to unsigned keep a high top byte from being shifted into a
    // sign bit.
    juce::uint32 le16 (const juce::uint8* b)   { return (juce::uint32) b[0] | ((juce::uint32) b[1] << 8); }
    juce::uint32 le32 (const juce::uint8* b)   { return le16 (b) | (le16 (b + 2) << 16); }
    juce::uint64 le64 (const juce::uint8* b)   { return (juce::uint64) le32 (b) | ((juce::uint64) le32 (b + 4) << 32); }
    juce::uint32 be16 (const juce::uint8* b)   { return ((juce::uint32) b[0] << 8) | (juce::uint32) b[1]; }
    juce::uint32 be32 (const juce::uint8* b)   { return (be16 (b) << 16) | be16 (b + 2); }

    bool isId (const juce::uint8* b, const char* id)   { return std::memcmp (b, id, 4) == 0; }

    /** A chunk's four-character name for the error line, whatever bytes it has. */
    juce::String nameOf (const juce::uint8* b)
    {
        juce::String name;

        // Line breaks and other control bytes become question marks, so the reason stays on one
        // line: a, newline, b, c is shown as "a?bc".
        for (int i = 0; i < 4; ++i)
            name += (b[i] >= 0x20 && b[i] < 0x7f) ? (juce::juce_wchar) b[i] : (juce::juce_wchar) '?';

        return "\"" + name + "\"";
    }

    // Seeks before reading, so callers need not care where the stream stands, and treats a short
    // read as a failure.
    bool readExactly (juce::InputStream& in, juce::int64 at, void* destination, int numBytes)
    {
        return in.setPosition (at) && in.read (destination, numBytes) == numBytes;
    }

    /** Where a container's chunks end: at its own stated end when that lies inside the file, else
        at the file's end (writers that stream leave the size at 0 or all ones). */
    juce::int64 endOfChunks (juce::uint64 statedSize, juce::int64 fileSize)
    {
        // A stated size leaves out the first 8 bytes: 500 in a file of 2000 ends the chunks at
        // 508. Callers have already read 12 bytes, so the subtraction cannot wrap, and comparing
        // before adding 8 keeps a huge 64-bit size from overflowing.
        return statedSize >= 4 && statedSize < (juce::uint64) fileSize - 8 ? 8 + (juce::int64) statedSize : fileSize;
    }

    // The fixed part of the sub-format GUID after its first two bytes, the format tag: PCM and
    // IEEE float differ only there.
    constexpr juce::uint8 GUIDTAIL[] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

    /** The fields of a "fmt " chunk; an extensible one has all 40 bytes. */
    void readWavFormat (const juce::uint8* f, AudioFileHeader& h)
    {
        auto tag = le16 (f);
        h.channels = (int) le16 (f + 2);
        // A rate of 0, or one above the signed range, is stored as 0.0 to mark it unusable.
        const auto rate = le32 (f + 4);
        h.blockAlign = (int) le16 (f + 12);
        h.bitsPerSample = (int) le16 (f + 14);

        // JUCE reads the rate as a signed int.
        h.sampleRate = rate >= 1 && rate <= (juce::uint32) std::numeric_limits<int>::max() ? (double) rate : 0.0;

        // The extensible form moves the real tag into the GUID's first two bytes. It is taken only
        // if the remaining 14 match; otherwise 0xfffe stays and marks an unknown sub-format.
        if (tag == 0xfffe)
        {
            h.validBits = (int) le16 (f + 18);
            h.channelMask = le32 (f + 20);
            tag = std::memcmp (f + 26, GUIDTAIL, sizeof (GUIDTAIL)) == 0 ? le16 (f + 24) : 0xfffe;
        }

        // An unknown tag also counts as integer here, so unsupportedFormat has to be looked at
        // before encoding.
        h.encoding = tag == 3 ? AudioFileHeader::Encoding::floatingPoint : AudioFileHeader::Encoding::integer;

        if (tag != 1 && tag != 3)
            h.unsupportedFormat = tag == 0xfffe ? juce::String ("a WAVE_FORMAT_EXTENSIBLE sub-format other than PCM or float")
                                                : "format 0x" + juce::String::toHexString ((int) tag).paddedLeft ('0', 4);
    }

    bool readWav (juce::InputStream& in, const juce::uint8* riff, AudioFileHeader& h, juce::String& reason)
    {
        const auto fileSize = in.getTotalLength();
        const bool rf64 = isId (riff, "RF64");
        // The 32-bit size of an RF64 file is not used; the file's end serves until the ds64 chunk
        // gives the 64-bit one.
        auto end = rf64 ? fileSize : endOfChunks (le32 (riff + 4), fileSize);
        std::optional<juce::uint64> ds64DataBytes;
        bool haveFormat = false, haveData = false;

        // Starts behind the 12-byte container header. Each pass moves on by at least the 8 bytes
        // of a chunk header, so the loop ends even on chunks of size 0, and a tail too short for a
        // header is ignored.
        for (juce::int64 position = 12; position + 8 <= end;)
        {
            juce::uint8 chunk[8];

            if (! readExactly (in, position, chunk, 8))
                break;

            const auto size = le32 (chunk + 4);
            const auto body = position + 8;

            if (isId (chunk, "data"))
            {
                // All ones in an RF64 data chunk means the size stands in ds64, so that chunk must
                // have come first.
                if (rf64 && size == 0xffffffff && ! ds64DataBytes.has_value())
                {
                    reason = "its RF64 header has no ds64 chunk before the data";
                    return false;
                }

                const auto bytes = rf64 && size == 0xffffffff ? *ds64DataBytes : (juce::uint64) size;
                h.dataStart = body;
                // The cap leaves room to add the body's position and the pad byte without
                // overflowing. The value may still exceed what the file holds.
                h.dataBytes = (juce::int64) std::min (bytes, (juce::uint64) std::numeric_limits<juce::int64>::max() / 2);
                haveData = true;

                // The samples may run to the end of the file or past it, and what follows them
                // is not the renderer's; only a format still to come is looked for.
                if (haveFormat || h.dataBytes >= end - body)
                    break;

                // Chunks are padded to even length: 7 bytes of data take up 8.
                position = body + h.dataBytes + (h.dataBytes & 1);
                continue;
            }

            // Other chunks must fit whole. Subtracting from end, which is at least body here,
            // avoids a sum that could overflow.
            if (size > end - body)
            {
                reason = "its " + nameOf (chunk) + " chunk runs past the end of the file";
                return false;
            }

            if (isId (chunk, "ds64") && rf64)
            {
                juce::uint8 ds64[28];

                // Only as the first chunk can ds64 correct the end and the data size before either
                // is needed. Its 28 bytes are three 64-bit values and a 32-bit one, of which the
                // first two are used.
                if (position != 12 || size < sizeof (ds64) || ! readExactly (in, body, ds64, sizeof (ds64)))
                {
                    reason = "its ds64 chunk is not where or what RF64 has it";
                    return false;
                }

                end = endOfChunks (le64 (ds64), fileSize);
                ds64DataBytes = le64 (ds64 + 8);
            }
            else if (isId (chunk, "fmt "))
            {
                // A 16-byte chunk leaves the rest zero, and a longer one is read only up to 40
                // bytes.
                juce::uint8 format[40] = {};

                if (haveFormat || size < 16 || ! readExactly (in, body, format, (int) std::min (size, (juce::uint32) sizeof (format))))
                {
                    reason = haveFormat ? "it has two format chunks" : "its format chunk is too short";
                    return false;
                }

                // readWavFormat reads up to byte 39 of an extensible chunk, so a shorter one would
                // pass zeros off as file content.
                if (le16 (format) == 0xfffe && size < sizeof (format))
                {
                    reason = "its extensible format chunk is too short";
                    return false;
                }

                readWavFormat (format, h);
                haveFormat = true;
            }

            position = body + size + (size & 1);
        }

        if (! haveFormat || ! haveData)
        {
            reason = haveFormat ? "it has no data chunk" : "it has no format chunk";
            return false;
        }

        h.container = AudioFileHeader::Container::wav;
        h.littleEndian = true;
        // A partial last frame is dropped: 1003 bytes in frames of 4 make 250. A zero frame size
        // gives 0 frames instead of a division by zero.
        h.claimedFrames = h.blockAlign > 0 ? h.dataBytes / h.blockAlign : 0;
        return true;
    }

    /** An AIFF rate, 80-bit extended, as the whole number of Hz JUCE's reader takes from it, or
        0 outside the range that reader reads (2 Hz to 2^30 Hz). */
    double readExtendedRate (const juce::uint8* r)
    {
        // The exponent has a bias of 16383. For 44100 it is 16383 + 15 and the upper mantissa half
        // is 44100 << 16, so a shift by 31 - 15 = 16 restores the rate; fractions of a Hz are cut
        // off. The range check also keeps the shift between 2 and 30.
        const auto exponent = (int) be16 (r);   // the sign bit included: negative rates give 0

        if (exponent < 16383 + 1 || exponent > 16383 + 29)
            return 0.0;

        const auto rate = be32 (r + 2) >> (16383 + 31 - exponent);
        return rate >= 2 ? (double) rate : 0.0;   // an unnormalised mantissa can fall below the range
    }

    // Walks the chunks as readWav does, but with big-endian sizes. The common chunk may come
    // before or after the sound data, so frame count and frame size are combined only at the end.
    bool readAiff (juce::InputStream& in, const juce::uint8* form, AudioFileHeader& h, juce::String& reason)
    {
        const auto fileSize = in.getTotalLength();
        const bool compressed = isId (form + 8, "AIFC");
        const auto end = endOfChunks (be32 (form + 4), fileSize);
        bool haveCommon = false, haveData = false;
        juce::uint32 commonFrames = 0;

        for (juce::int64 position = 12; position + 8 <= end;)
        {
            juce::uint8 chunk[8];

            if (! readExactly (in, position, chunk, 8))
                break;

            const auto size = be32 (chunk + 4);
            const auto body = position + 8;

            if (isId (chunk, "SSND"))
            {
                juce::uint8 offsets[8];

                // The order of the tests matters: once size is known to be at least 8, the
                // subtraction cannot wrap, and the offset test then keeps dataBytes from going
                // below zero.
                if (size < sizeof (offsets) || ! readExactly (in, body, offsets, sizeof (offsets))
                    || be32 (offsets) > size - sizeof (offsets))
                {
                    reason = "its sound data chunk is broken";
                    return false;
                }

                // The samples follow two 32-bit fields and the offset: a size of 1008 with an
                // offset of 16 leaves 984 bytes, starting 24 into the chunk.
                h.dataStart = body + 8 + be32 (offsets);
                h.dataBytes = size - 8 - be32 (offsets);
                haveData = true;

                if (haveCommon || size >= end - body)
                    break;

                position = body + size + (size & 1);
                continue;
            }

            if (size > end - body)
            {
                reason = "its " + nameOf (chunk) + " chunk runs past the end of the file";
                return false;
            }

            if (isId (chunk, "COMM"))
            {
                juce::uint8 common[22] = {};

                // AIFC adds a four-byte compression type to the 18 bytes of plain AIFF; the name
                // after it is not needed.
                if (haveCommon || size < (compressed ? 22u : 18u)
                    || ! readExactly (in, body, common, compressed ? 22 : 18))
                {
                    reason = haveCommon ? "it has two common chunks" : "its common chunk is too short";
                    return false;
                }

                h.channels = (int) be16 (common);
                commonFrames = be32 (common + 2);
                h.bitsPerSample = (int) be16 (common + 6);
                h.sampleRate = readExtendedRate (common + 8);
                h.littleEndian = false;
                h.encoding = AudioFileHeader::Encoding::integer;

                if (compressed)
                {
                    // sowt is integer data with swapped bytes, and both spellings of fl32 are
                    // big-endian floats. NONE and twos keep the big-endian integer defaults set
                    // above.
                    const auto* type = common + 18;

                    if (isId (type, "sowt"))
                        h.littleEndian = true;
                    else if (isId (type, "fl32") || isId (type, "FL32"))
                        h.encoding = AudioFileHeader::Encoding::floatingPoint;
                    else if (! isId (type, "NONE") && ! isId (type, "twos"))
                        h.unsupportedFormat = "AIFC compression " + nameOf (type);
                }

                haveCommon = true;
            }

            position = body + size + (size & 1);
        }

        if (! haveCommon || ! haveData)
        {
            reason = haveCommon ? "it has no sound data chunk" : "it has no common chunk";
            return false;
        }

        h.container = AudioFileHeader::Container::aiff;
        // AIFF states no frame size; both factors are the file's, up to 65535 each.
        h.blockAlign = (int) std::min ((juce::int64) h.channels * h.bitsPerSample / 8, (juce::int64) std::numeric_limits<int>::max());
        // Takes the smaller of the stated count and what the sound chunk can hold: 1000 frames
        // stated over 400 bytes in frames of 4 give 100.
        h.claimedFrames = h.blockAlign > 0 ? std::min ((juce::int64) commonFrames, h.dataBytes / h.blockAlign) : 0;
        return true;
    }

    //==============================================================================
    /** The header JUCE's reader gets: the container's plainest form, for exactly these facts. */
    juce::MemoryBlock plainHeader (const AudioFileHeader& h, juce::uint32 dataBytes)
    {
        // Needs a rate and a frame size above zero: the AIFF branch looks for the rate's highest
        // bit and divides by blockAlign. Channel mask and valid bits are left out, so JUCE's
        // reader does not see them.
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        const auto rate = (juce::uint32) h.sampleRate;
        const bool isFloat = h.encoding == AudioFileHeader::Encoding::floatingPoint;

        if (h.container == AudioFileHeader::Container::wav)
        {
            out.write ("RIFF", 4);
            // The 36 are the WAVE mark, the 24 bytes of format chunk and the 8 of the data chunk's
            // header; the RIFF mark and this size are not counted.
            out.writeInt ((int) (36 + dataBytes));
            out.write ("WAVEfmt ", 8);
            out.writeInt (16);
            out.writeShort (isFloat ? 3 : 1);
            out.writeShort ((short) h.channels);
            out.writeInt ((int) rate);
            out.writeInt ((int) (rate * (juce::uint32) h.blockAlign));
            out.writeShort ((short) h.blockAlign);
            out.writeShort ((short) h.bitsPerSample);
            out.write ("data", 4);
            out.writeInt ((int) dataBytes);
        }
        else
        {
            // 80-bit extended: the exponent, then the rate shifted up to the mantissa's top bit.
            const int octave = juce::findHighestSetBit (rate);
            // For 48000 the highest bit is 15, so a shift by 48 brings it to bit 63 and the
            // exponent becomes 16398.
            const auto mantissa = (juce::uint64) rate << (63 - octave);

            out.write ("FORM", 4);
            out.writeIntBigEndian ((int) (4 + 8 + 24 + 8 + 8 + dataBytes));
            out.write ("AIFCCOMM", 8);
            // 18 bytes of common fields, 4 of compression type and 2 for the empty name.
            out.writeIntBigEndian (24);
            out.writeShortBigEndian ((short) h.channels);
            out.writeIntBigEndian ((int) (dataBytes / (juce::uint32) h.blockAlign));
            out.writeShortBigEndian ((short) h.bitsPerSample);
            out.writeShortBigEndian ((short) (16383 + octave));
            out.writeInt64BigEndian ((juce::int64) mantissa);
            // A file marked twos goes out as NONE, since both mean big-endian integers.
            out.write (isFloat ? "fl32" : h.littleEndian ? "sowt" : "NONE", 4);
            out.writeShort (0);   // an empty name, padded to even
            out.write ("SSND", 4);
            out.writeIntBigEndian ((int) (8 + dataBytes));
            out.writeInt64 (0);   // no offset, no block size
        }

        // Trims the block to what was written; its size is later taken as the header's length, and
        // spare bytes would push the samples out of place.
        out.flush();
        return block;
    }

    /** The plain header, then the file's samples from where its own header put them. */
    class PlainAudioStream final : public juce::InputStream
    {
    public:
        PlainAudioStream (juce::MemoryBlock h, std::unique_ptr<juce::FileInputStream> f, juce::int64 start, juce::int64 bytes)
            : header (std::move (h)), file (std::move (f)), dataStart (start), total ((juce::int64) header.getSize() + bytes)
        {
        }

        juce::int64 getTotalLength() override          { return total; }
        juce::int64 getPosition() override             { return position; }
        bool isExhausted() override                    { return position >= total; }
        // Positions past either end are held at that end, so seeking succeeds and a read at total
        // returns 0.
        bool setPosition (juce::int64 p) override      { position = juce::jlimit ((juce::int64) 0, total, p); return true; }

        // One call may cross from header to samples: 100 bytes from position 0 with a 44-byte
        // header are 44 from memory and 56 from dataStart on.
        int read (void* destination, int numBytes) override
        {
            auto* out = static_cast<char*> (destination);
            const auto headerBytes = (juce::int64) header.getSize();
            int done = 0;

            if (position < headerBytes && numBytes > 0)
            {
                const auto n = (int) std::min ((juce::int64) numBytes, headerBytes - position);
                std::memcpy (out, static_cast<const char*> (header.getData()) + position, (size_t) n);
                position += n;
                done += n;
            }

            if (done < numBytes && position < total && file->setPosition (dataStart + position - headerBytes))
            {
                // Limited to total, so chunks that follow the samples in the file never reach the
                // reader. If the file ends early, the caller gets the smaller count.
                const auto n = file->read (out + done, (int) std::min ((juce::int64) (numBytes - done), total - position));

                if (n > 0)
                {
                    position += n;
                    done += n;
                }
            }

            return done;
        }

    private:
        // Has to stay declared before total, which is initialised from this member's size after
        // the block has been moved in.
        const juce::MemoryBlock header;
        const std::unique_ptr<juce::FileInputStream> file;
        const juce::int64 dataStart, total;
        juce::int64 position = 0;
    };
} // namespace

//==============================================================================
juce::String AudioFileHeader::encodingProblem() const
{
    const juce::String bits (bitsPerSample);

    // Comes first because an unsupported format may still carry a plausible encoding and bit
    // depth.
    if (unsupportedFormat.isNotEmpty())
        return "its samples are in " + unsupportedFormat + ", which the renderer does not read";

    if (encoding == Encoding::floatingPoint && bitsPerSample != 32)
        return "its " + bits + "-bit floating-point samples are not a format the renderer reads";

    if (encoding == Encoding::integer && bitsPerSample != 8 && bitsPerSample != 16 && bitsPerSample != 24 && bitsPerSample != 32)
        return "its " + bits + "-bit samples are not a format the renderer reads";

    // The depth is at most 32 by now, so the product stays small: 65535 channels give 2097120.
    // Packed frames are required; 24-bit stereo must have 6 bytes.
    if (blockAlign != channels * bitsPerSample / 8)
        return "its frames of " + juce::String (blockAlign) + " bytes do not hold " + juce::String (channels)
             + " samples of " + bits + " bits";

    // Valid bits and mask stay 0 unless the format was extensible, so the remaining tests pass for
    // other files.
    if (validBits > bitsPerSample)
        return "it claims " + juce::String (validBits) + " valid bits in samples of " + bits;

    if ((channelMask & ~definedSpeakers) != 0)
        return "its channel mask names speakers WAV does not define";

    // Fewer speakers than channels are accepted: a mask of 3 suits four channels, but a mask of 7
    // does not suit two.
    if (juce::countNumberOfBits (channelMask) > channels)
        return "its channel mask names more speakers than it has channels";

    return {};
}

bool readAudioFileHeader (juce::InputStream& in, AudioFileHeader& header, juce::String& reason)
{
    // Clears facts from an earlier file. After a refusal the header may be half filled, so it
    // counts only when the result is true.
    header = {};
    juce::uint8 start[12];

    if (readExactly (in, 0, start, sizeof (start)))
    {
        if ((isId (start, "RIFF") || isId (start, "RF64")) && isId (start + 8, "WAVE"))
            return readWav (in, start, header, reason);

        if (isId (start, "FORM") && (isId (start + 8, "AIFF") || isId (start + 8, "AIFC")))
            return readAiff (in, start, header, reason);
    }

    reason = "not a WAV or AIFF file the renderer understands";
    return false;
}

std::unique_ptr<juce::InputStream> openAudioData (const juce::File& file, const AudioFileHeader& header)
{
    // Checked in debug builds only; the caller has to make sure of both beforehand.
    jassert (header.encodingProblem().isEmpty() && header.blockAlign > 0);

    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (! stream->openedOk())
        return {};

    // The renderer's frame limit keeps this far below 4 GB, as a plain header needs.
    const auto dataBytes = header.claimedFrames * header.blockAlign;
    // The 64 leave room for the up to 52 bytes plainHeader adds to dataBytes in its 32-bit size
    // fields.
    jassert (dataBytes <= (juce::int64) std::numeric_limits<juce::uint32>::max() - 64);

    // Header and stream get the same byte count, made of whole frames, so the size JUCE reads
    // matches what the stream can offer.
    return std::make_unique<PlainAudioStream> (plainHeader (header, (juce::uint32) dataBytes), std::move (stream),
                                               header.dataStart, dataBytes);
}

} // namespace TWK::Render
