#include "Lv2Runtime.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <mutex>

namespace TWK::Lv2
{

namespace
{
    std::mutex runtimeLock;
    int numUsers = 0;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> runtime;
} // namespace

Lv2Runtime::Lv2Runtime (User user)
{
    const std::lock_guard<std::mutex> lock (runtimeLock);
    ++numUsers;

    if (user == User::ui && runtime == nullptr)
        runtime = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
}

Lv2Runtime::~Lv2Runtime()
{
    const std::lock_guard<std::mutex> lock (runtimeLock);

    if (--numUsers > 0)
        return;

    // Instances alone never start the runtime, but their timers leave JUCE's timer queue behind
    // (with no thread running): it goes with the last of them, before the host unloads us.
    if (runtime == nullptr)
    {
        juce::DeletedAtShutdown::deleteAll();
        return;
    }

    // The last one out may be an instance that the host destroys on a thread of its own: that
    // thread is the message thread while the runtime shuts down, as JUCE expects.
    if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating())
        messageManager->setCurrentThreadAsMessageThread();

    runtime.reset();
}

} // namespace TWK::Lv2
