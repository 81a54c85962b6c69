#include "SettingsFile.h"
#include "AtomicTextFile.h"

namespace TWK::SettingsFile
{

namespace
{
    /** How deep the arrays and objects of a JSON text nest, counted as the parser will read it:
        brackets inside "..." or '...' strings (with their backslash escapes) do not count.
        Counting stops at one past `limit`, which also stands for an unbalanced text. */
    int jsonNestingDepth (const juce::String& text, int limit)
    {
        int depth = 0, deepest = 0;
        juce::juce_wchar quote = 0;

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if (quote != 0)
            {
                if (c == '\\' && ! p.isEmpty())
                    p.getAndAdvance();
                else if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '[' || c == '{')
            {
                deepest = std::max (deepest, ++depth);

                if (deepest > limit)
                    break;
            }
            else if ((c == ']' || c == '}') && --depth < 0)
            {
                return limit + 1;   // a close before its open: malformed, whatever follows
            }
        }

        return deepest;
    }
} // namespace

juce::File defaultLocation()
{
    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    return juce::File (base.getFullPathName() + "/TarnwickAudio/settings.json");
}

juce::var read (const juce::File& file)
{
    // Checked before the parser runs: it recurses once per level and reads the whole file.
    if (! file.existsAsFile() || file.getSize() > maximumFileBytes)
        return {};

    const auto text = file.loadFileAsString();

    if (jsonNestingDepth (text, maximumNesting) > maximumNesting)
        return {};

    const auto parsed = juce::JSON::parse (text);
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
