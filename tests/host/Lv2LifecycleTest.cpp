// Hosts create and destroy instances many times in a session, on whichever thread they please,
// and unload the library at the end: nothing of the LV2 plug-in's may outlive its instances.
// No JUCE in this program, so the only threads and libraries besides the test's are the
// plug-in's; it runs under both sanitizer stages.

#include "LilvHost.h"
#include "../common/ProcessThreads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using TWK::Test::threadNames;

namespace
{
#if defined (__SANITIZE_THREAD__)
// ThreadSanitizer starts a thread of its own with the first thread the process makes.
constexpr bool underThreadSanitizer = true;
#else
constexpr bool underThreadSanitizer = false;
#endif

#if defined (__SANITIZE_THREAD__) || defined (__SANITIZE_ADDRESS__)
// Built with a sanitizer, the library holds GNU-unique symbols, which the loader never unloads;
// the shipped build holds none, and there the unload is checked.
constexpr bool libraryCanUnload = false;
#else
constexpr bool libraryCanUnload = true;
#endif

/** Whether a file of that name (the plug-in's library) is mapped into this process. */
bool isMapped (const std::string& fileName)
{
    std::ifstream maps ("/proc/self/maps");

    for (std::string line; std::getline (maps, line);)
        if (line.size() > fileName.size() && line.compare (line.size() - fileName.size() - 1, std::string::npos, "/" + fileName) == 0)
            return true;

    return false;
}

/** A loud tone through every input, a few blocks, a control moved, state saved and restored. */
void exercise (TWK::LilvHost::Session& session)
{
    constexpr int blockSize = 256;
    session.activate();

    for (int block = 0; block < 8; ++block)
    {
        for (int channel = 0; channel < session.getNumAudioInputs(); ++channel)
            for (int i = 0; i < blockSize; ++i)
                session.audioInput (channel)[i] = 0.8f * std::sin (0.03f * (float) (block * blockSize + i));

        if (block == 4)
            session.setControl ("gain", 28.0f);

        session.run (blockSize);
    }

    session.restoreState (session.saveState());
    session.run (blockSize);
    session.deactivate();
}
} // namespace

TEST (Lv2Lifecycle, InstancesMadeOnSeveralThreadsInTurnLeaveNoThreadAndUnload)
{
    const std::string library = std::filesystem::path (QUILLON_LV2_LIBRARY).filename();
    ASSERT_FALSE (isMapped (library)) << "loaded before the first instance";
    auto before = threadNames();

    for (int round = 0; round < 4; ++round)
    {
        std::string error;
        bool mappedWhileRunning = false;
        std::thread host ([&]
        {
            try
            {
                for (int instance = 0; instance < 5; ++instance)
                {
                    TWK::LilvHost::Session session (QUILLON_LV2_URI, QUILLON_LV2_BUNDLE, 48000.0, 256);
                    exercise (session);
                    mappedWhileRunning = isMapped (library);
                }
            }
            catch (const std::exception& e)
            {
                error = e.what();
            }
        });
        host.join();

        ASSERT_EQ (error, "") << "round " << round;
        EXPECT_TRUE (mappedWhileRunning) << "the check would not see the library at all";

        if (underThreadSanitizer && round == 0)
        {
            before = threadNames();
            continue;
        }

        EXPECT_EQ (threadNames(), before) << "after round " << round << " on its own thread";

        // The last instance gone, the host's lilv world frees the library: nothing of it is left.
        if (libraryCanUnload)
            EXPECT_FALSE (isMapped (library)) << "the LV2 library is still loaded after round " << round;
    }
}
