#pragma once

namespace TWK::Lv2
{

/** Keeps this library's JUCE runtime alive while any of its plug-in instances or UIs exists.

    Hosts make and destroy instances and UIs in any order, on any thread. A UI starts JUCE's GUI
    runtime (the message manager, and with it everything JUCE deletes at shutdown, the thread
    that runs timers among it); an instance only needs it to stay. So the runtime shuts down when
    the last instance or UI goes, not with the last UI: an instance's timers would otherwise
    outlive the thread that keeps their queue, and destroying the instance would corrupt it.
*/
class Lv2Runtime
{
public:
    enum class User
    {
        instance,   // processes audio, keeps state: never starts the runtime itself
        ui          // shows the editor: starts the runtime when it is not running
    };

    explicit Lv2Runtime (User);
    ~Lv2Runtime();

    Lv2Runtime (const Lv2Runtime&) = delete;
    Lv2Runtime& operator= (const Lv2Runtime&) = delete;
};

} // namespace TWK::Lv2
