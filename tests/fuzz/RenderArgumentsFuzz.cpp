// The renderer's command line: the input split at its NUL bytes into the words a shell would
// hand over, any bytes in them, read through the same function the program's main() calls.

#include "FuzzSupport.h"
#include "RenderOptions.h"

#include <cmath>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    std::vector<std::string> words { "quillon-render" };

    for (size_t start = 0; start < size;)
    {
        const auto* end = static_cast<const uint8_t*> (std::memchr (data + start, 0, size - start));
        const auto length = (end != nullptr ? (size_t) (end - data) : size) - start;
        words.emplace_back (reinterpret_cast<const char*> (data + start), length);
        start += length + 1;
    }

    std::vector<const char*> argv;
    bool anyWordHasALineBreak = false;

    for (const auto& word : words)
    {
        argv.push_back (word.c_str());   // NUL-terminated, as argv is
        anyWordHasALineBreak = anyWordHasALineBreak || word.find_first_of ("\r\n") != std::string::npos;
    }

    const auto parsed = TWK::Render::parseCommandLine ((int) argv.size(), argv.data());

    if (! parsed.options)
    {
        // A reason, on one line unless it quotes a word that had a line break of its own.
        TWK_FUZZ_CHECK (parsed.error.isNotEmpty());
        TWK_FUZZ_CHECK (anyWordHasALineBreak || ! parsed.error.containsAnyOf ("\r\n"));
        return 0;
    }

    const auto& options = *parsed.options;
    TWK_FUZZ_CHECK (options.blockSize >= 1 && options.blockSize <= TWK::Render::RenderOptions::maxBlockSize);

    for (const auto& [id, value] : options.settings)
        TWK_FUZZ_CHECK (id.isNotEmpty() && std::isfinite (value) && value >= 0.0f && value <= 1.0f);

    if (options.action == TWK::Render::RenderOptions::Action::render)
        TWK_FUZZ_CHECK (options.input != juce::File() && options.output != juce::File());

    return 0;
}
