/*
 * Checks a multi-channel delay line through what callers can observe: re-creation keeps the old
 * object reachable through getPrevious, each channel shows its values oldest first in one
 * contiguous window, and clear brings back zeros. The read-then-push order tested here is the one
 * the engine's dry delay relies on.
 */
#include "CircularBuffer.h"

#include <gtest/gtest.h>

using TWK::DSP::CircularBuffer;

TEST (CircularBuffer, ReallocKeepsExactlyOnePreviousGeneration)
{
    auto line = std::make_unique<CircularBuffer>();
    // Kept only for comparing addresses; the second realloc below frees this object, so it must
    // not be dereferenced after that.
    const auto* empty = line.get();

    CircularBuffer::realloc (line, 2, 33);
    const auto* second = line.get();
    EXPECT_EQ (line->getPrevious(), empty);
    EXPECT_EQ (line->getNumChannels(), 2);
    EXPECT_EQ (line->getLength(), 33);

    CircularBuffer::realloc (line, 1, 8);
    EXPECT_EQ (line->getPrevious(), second);
    EXPECT_EQ (line->getPrevious()->getPrevious(), nullptr) << "the empty generation is freed by the second re-creation";
}

TEST (CircularBuffer, ReadingOldestThenPushingDelaysByLength)
{
    auto line = std::make_unique<CircularBuffer>();
    CircularBuffer::realloc (line, 1, 32);

    for (int i = 0; i < 100; ++i)
    {
        const double out = line->oldest (0);
        line->push (0, i + 1.0);
        EXPECT_EQ (out, i < 32 ? 0.0 : (double) (i + 1 - 32)) << "sample " << i;
    }
}

TEST (CircularBuffer, WindowHoldsTheLastValuesOldestFirstAcrossTheWrap)
{
    auto line = std::make_unique<CircularBuffer>();
    CircularBuffer::realloc (line, 2, 5);

    for (int i = 1; i <= 13; ++i)
    {
        line->push (0, i);
        line->push (1, -i);

        const double* window = line->window (0);
        const double* other = line->window (1);

        for (int j = 0; j < 5; ++j)
        {
            // After 13 pushes index 0 holds 9 and index 4 holds 13; after 2 pushes the first three
            // entries are still 0.
            const double expected = std::max (0, i - 4 + j);
            EXPECT_EQ (window[j], expected) << "after " << i << " pushes, index " << j;
            EXPECT_EQ (other[j], -expected);
        }
    }
}

TEST (CircularBuffer, ClearZeroesValuesAndRewindsEveryChannel)
{
    auto line = std::make_unique<CircularBuffer>();
    CircularBuffer::realloc (line, 3, 4);

    // Three, four and five pushes into length 4 leave the channels partly filled, exactly full and
    // wrapped.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 3 + c; ++i)
            line->push (c, 7.0);

    line->clear();

    for (int c = 0; c < 3; ++c)
    {
        EXPECT_EQ (line->getWriteIndex (c), 0);

        for (int j = 0; j < 4; ++j)
            EXPECT_EQ (line->window (c)[j], 0.0);
    }
}
