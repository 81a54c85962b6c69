#pragma once

#include <memory>
#include <vector>

namespace TWK::DSP
{

/** A multi-channel delay line whose storage holds every value twice: the reference engine's
    lines, value by value.

    Position p and p + length always hold the same value, so the last `length` values of a
    channel lie contiguously, oldest first, from the write position on: a filter reads its
    whole window as one run, with no wrap test.

    A line is re-created rather than resized. The new generation keeps the one it replaced
    alive until the next re-creation, so at most two generations exist at once.
*/
class CircularBuffer
{
public:
    /** An empty line: no channels, no storage. */
    CircularBuffer() = default;
    CircularBuffer (int numChannels, int length);

    /** Replaces `line` with a new zeroed generation that owns the one it replaces.
        The generation before that is freed first. If allocation throws, `line` is unchanged. */
    static void realloc (std::unique_ptr<CircularBuffer>& line, int numChannels, int length);

    /** Zeroes every value and rewinds every write position. */
    void clear() noexcept;

    void push (int channel, double value) noexcept
    {
        auto* d = channelData (channel);
        auto& w = writeIndex[(size_t) channel];
        d[w] = value;
        d[w + length] = value;

        if (++w == length)
            w = 0;
    }

    /** The oldest value held, pushed `length` pushes ago; reading it and then pushing delays by `length`. */
    double oldest (int channel) const noexcept      { return channelData (channel)[writeIndex[(size_t) channel]]; }

    /** The last `length` values of a channel, oldest first. */
    const double* window (int channel) const noexcept { return channelData (channel) + writeIndex[(size_t) channel]; }

    int getNumChannels() const noexcept             { return numChannels; }
    int getLength() const noexcept                  { return length; }
    int getWriteIndex (int channel) const noexcept  { return writeIndex[(size_t) channel]; }
    const CircularBuffer* getPrevious() const noexcept { return previous.get(); }

private:
    double* channelData (int channel) noexcept             { return data.data() + (size_t) channel * 2 * (size_t) length; }
    const double* channelData (int channel) const noexcept { return data.data() + (size_t) channel * 2 * (size_t) length; }

    int numChannels = 0;
    int length = 0;
    std::vector<double> data;
    std::vector<int> writeIndex;
    std::unique_ptr<CircularBuffer> previous;
};

} // namespace TWK::DSP
