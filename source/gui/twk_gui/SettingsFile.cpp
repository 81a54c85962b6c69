#include "SettingsFile.h"
#include "AtomicTextFile.h"

namespace TWK::SettingsFile
{

juce::File defaultLocation()
{
    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    return juce::File (base.getFullPathName() + "/TarnwickAudio/settings.json");
}

juce::var read (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    const auto parsed = juce::JSON::parse (file.loadFileAsString());
    return parsed.isObject() ? parsed : juce::var();
}

juce::String readString (const juce::var& settings, const juce::Identifier& key, const juce::String& fallback)
{
    if (auto* object = settings.getDynamicObject())
    {
        if (! object->hasProperty (key))
            return fallback;

        // A number or a boolean where a word belongs reads as its text, which no choice matches.
        return object->getProperty (key).toString();
    }

    return fallback;
}

bool write (const juce::File& file, const juce::var& settings)
{
    const auto folder = file.getParentDirectory();

    if (folder.existsAsFile())
        return false;

    if (! folder.isDirectory() && folder.createDirectory().failed())
        return false;

    return replaceFileWithTextAtomically (file, juce::JSON::toString (settings, false));
}

} // namespace TWK::SettingsFile
