#pragma once

#include <juce_core/juce_core.h>

namespace TWK
{

/** The per-user interface preferences file, "TarnwickAudio/settings.json" under the user's
    application-data folder (~/.config on Linux): a JSON object of three strings.
*/
namespace SettingsFile
{
    /** The file holds three short words; anything larger, or nested deeper, is not ours and is
        read as malformed before any parser sees it. */
    constexpr juce::int64 maximumFileBytes = 64 * 1024;
    constexpr int maximumNesting = 16;

    /** The longest run of digits the file may hold, and the longest after a number's 'e': the
        parser's arithmetic overflows past them (12 digits after any character still fit its
        64 bits; 4 exponent digits reach far past a double's range and still fit an int). The
        file holds no number at all; longer runs make it malformed before any parser sees it. */
    constexpr int maximumNumberDigits = 12;
    constexpr int maximumExponentDigits = 4;

    /** Where the file lives for this user. */
    juce::File defaultLocation();

    /** The object the file holds, or a void var when there is none: the file is missing or is a
        directory, cannot be read, is empty, too large, not UTF-8 text (a byte-order mark aside),
        nested too deep or holds too long a run of digits, is not JSON, or its top level is not an
        object.
    */
    juce::var read (const juce::File& file);

    /** A property of the object as text; `fallback` when it is missing or not a string. */
    juce::String readString (const juce::var& settings, const juce::Identifier& key, const juce::String& fallback);

    /** Writes the whole object, several lines of JSON, in one piece. The folder is created when
        missing; a plain file standing in the folder's place is left alone and nothing is written.
    */
    bool write (const juce::File& file, const juce::var& settings);
} // namespace SettingsFile

} // namespace TWK
