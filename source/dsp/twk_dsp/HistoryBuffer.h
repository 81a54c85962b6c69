#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

namespace TWK::DSP
{

/** Per channel, one chunk of values with the `history` values that came before them kept just
    in front: a filter then reads any window that ends inside the chunk as one contiguous run,
    with no wrap and no per-value push.

    A chunk's values are written at chunk(c); once a chunk of `count` values is done with,
    advance() moves the last `history` values of the stream in front of the next chunk.
*/
class HistoryBuffer
{
public:
    /** Sizes the buffer, all values zero. Allocates. */
    void allocate (int channels, int historyLength, int maxChunkLength)
    {
        numChannels = channels;
        history = historyLength;
        stride = (size_t) historyLength + (size_t) maxChunkLength;
        data.assign ((size_t) channels * stride, 0.0);
    }

    void clear() noexcept   { std::fill (data.begin(), data.end(), 0.0); }

    /** The chunk's first value; the channel's `history` previous values lie just before it. */
    double* chunk (int channel) noexcept             { return data.data() + (size_t) channel * stride + (size_t) history; }
    const double* chunk (int channel) const noexcept { return data.data() + (size_t) channel * stride + (size_t) history; }

    /** After a chunk of `count` values: the stream's last `history` values go in front of the
        next chunk, for the first `channels` channels. A chunk shorter than the history keeps
        part of the old history. */
    void advance (int count, int channels) noexcept
    {
        for (int c = 0; c < std::min (channels, numChannels); ++c)
        {
            double* const front = data.data() + (size_t) c * stride;
            std::memmove (front, front + count, (size_t) history * sizeof (double));
        }
    }

    int getHistoryLength() const noexcept   { return history; }

private:
    int numChannels = 0, history = 0;
    size_t stride = 0;
    std::vector<double> data;
};

} // namespace TWK::DSP
