/*
 * Writes the text through a scoped stream into a temporary sibling and renames it as the last
 * step, so each earlier failure returns with the target untouched.
 */
#include "AtomicTextFile.h"

namespace TWK
{

bool replaceFileWithTextAtomically (const juce::File& target, const juce::String& text)
{
    if (target.isDirectory() || ! target.getParentDirectory().isDirectory())
        return false;

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        // The enclosing block destroys the stream, closing the file before the rename.
        juce::FileOutputStream out (temporary.getFile(), 32768);

        if (out.failedToOpen())
            return false;

        const auto* utf8 = text.toRawUTF8();
        const auto numBytes = text.getNumBytesAsUTF8();

        if (! out.write (utf8, numBytes))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    // The temporary file's destructor deletes it if the rename did not happen.
    return temporary.overwriteTargetFileWithTemporary();
}

} // namespace TWK
