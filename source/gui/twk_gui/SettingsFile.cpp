#include "SettingsFile.h"
#include "twk_base_processor/DigitRuns.h"
#include "AtomicTextFile.h"
#include "twk_base_processor/StrictUtf8.h"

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

    /** True when a run of digits is longer than the parser's arithmetic holds. It multiplies by
        ten once per digit with no check for overflow: a number's whole part in 64 bits, starting
        from whatever character follows a '-' (so from up to 0x10ffff, not only from a digit),
        and its exponent in an int. Runs are counted everywhere, inside strings too: after a '-'
        the parser reads a quote as the number's first digit, so a count that skipped strings
        could be led past the digits it then multiplies. */
    bool hasOverlongNumber (const juce::String& text)
    {
        return hasOverlongDigitRun (text, maximumExponentDigits, maximumNumberDigits);
    }
} // namespace

juce::File defaultLocation()
{
    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    return juce::File (base.getFullPathName() + "/TarnwickAudio/settings.json");
}

juce::var read (const juce::File& file)
{
    // Checked before the parser runs: it recurses once per level, reads the whole file and
    // multiplies digits without a check.
    juce::MemoryBlock bytes;

    if (! file.existsAsFile() || file.getSize() > maximumFileBytes || ! file.loadFileAsData (bytes)
        || bytes.getSize() > (size_t) maximumFileBytes)
        return {};

    // Only UTF-8 text reaches the parser, so the checks below see the characters it will: its
    // decoder turns stray bytes into characters of their own (a lone 0xb8 into an '8') and it
    // reads on past a NUL, where they stop.
    auto* start = static_cast<const char*> (bytes.getData());
    auto numBytes = bytes.getSize();

    if (numBytes >= 3 && juce::CharPointer_UTF8::isByteOrderMark (start))
    {
        start += 3;
        numBytes -= 3;
    }

    if (! isStrictUtf8 (start, numBytes))
        return {};

    const auto text = juce::String::fromUTF8 (start, (int) numBytes);

    if (jsonNestingDepth (text, maximumNesting) > maximumNesting || hasOverlongNumber (text))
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
