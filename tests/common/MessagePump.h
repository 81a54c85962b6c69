#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <limits>

namespace juce
{
// JUCE's own message pump on Linux, which a host's event loop runs.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace TWK::Test
{

/** Runs JUCE's message loop, as a host's message thread does, until `done` holds.

    Each turn dispatches one pending message or, with none pending, sleeps `idleMilliseconds`;
    after `maxTurns` turns it gives up, which with the defaults is about a second of quiet.
    `done` is asked before every turn, so a condition that already holds runs nothing.
*/
inline void runMessagesUntil (const std::function<bool()>& done, int maxTurns = 200, int idleMilliseconds = 5)
{
    for (int turn = 0; turn < maxTurns && ! done(); ++turn)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (idleMilliseconds);
}

/** Runs the message loop for a while, as a host's message thread does between events. */
inline void pumpMessages (int milliseconds = 20)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    runMessagesUntil ([end] { return juce::Time::getMillisecondCounter() >= end; },
                      std::numeric_limits<int>::max(), 2);
}

} // namespace TWK::Test
