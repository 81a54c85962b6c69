#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace TWK::Test
{

/** A home folder of the test's own, so the user's settings file is a fresh one.

    HOME names a new, empty temporary folder while this lives; XDG_CONFIG_HOME and XDG_DATA_HOME
    are cleared so the settings file and the manual are looked for under it. On destruction the
    folder goes and HOME is the previous one again (the XDG variables stay cleared).
*/
class PrivateHome
{
public:
    /** `folderPrefix` starts the temporary folder's name, to tell whose folder a leftover is. */
    explicit PrivateHome (const juce::String& folderPrefix = "quillon-home")
    {
        previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        home = juce::File::createTempFile (folderPrefix);
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_CONFIG_HOME");
        unsetenv ("XDG_DATA_HOME");
    }

    ~PrivateHome()
    {
        home.deleteRecursively();
        setenv ("HOME", previousHome.toRawUTF8(), 1);
    }

    PrivateHome (const PrivateHome&) = delete;
    PrivateHome& operator= (const PrivateHome&) = delete;

    juce::File settingsFile() const   { return home.getChildFile (".config/TarnwickAudio/settings.json"); }
    const juce::File& folder() const  { return home; }

    /** Puts `text` in the user's settings file, creating its folder. */
    void writeSettings (const juce::String& text) const
    {
        settingsFile().getParentDirectory().createDirectory();
        settingsFile().replaceWithText (text);
    }

private:
    juce::String previousHome;
    juce::File home;
};

} // namespace TWK::Test
