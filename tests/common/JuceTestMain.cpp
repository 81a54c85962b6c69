#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace
{
/** Parameters, value trees and plug-in hosting expect JUCE's message manager, as in any host. */
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override       { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override    { initialiser.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
