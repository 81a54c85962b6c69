/*
 * Creates, replaces and zeroes the doubled storage that push() fills and window() reads; clear()
 * leaves the previous generation as it is.
 */
#include "CircularBuffer.h"

namespace TWK::DSP
{

CircularBuffer::CircularBuffer (int channels, int lengthToUse)
    : numChannels (channels),
      length (lengthToUse),
      data ((size_t) channels * 2 * (size_t) lengthToUse, 0.0),
      writeIndex ((size_t) channels, 0)
{
}

void CircularBuffer::realloc (std::unique_ptr<CircularBuffer>& line, int numChannels, int length)
{
    if (line != nullptr)
        line->previous.reset();

    // Built aside because this allocation can throw; the two moves after it cannot.
    auto next = std::make_unique<CircularBuffer> (numChannels, length);
    next->previous = std::move (line);
    line = std::move (next);
}

void CircularBuffer::clear() noexcept
{
    std::fill (data.begin(), data.end(), 0.0);
    std::fill (writeIndex.begin(), writeIndex.end(), 0);
}

} // namespace TWK::DSP
