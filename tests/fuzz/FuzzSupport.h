#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

/** Every harness is one libFuzzer entry point: built with -fsanitize=fuzzer it is fuzzed, built
    with ReplayMain.cpp it runs each seed and each input that ever failed, in the normal suite. */
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace TWK::Fuzz
{

/** A promise of the product that the input broke: the run stops here, so libFuzzer keeps the
    input and a replay of it fails. */
[[noreturn]] inline void fail (const char* what, const char* file, int line)
{
    std::fprintf (stderr, "%s:%d: %s\n", file, line, what);
    std::abort();
}

/** Takes fields from the front of a fuzzer's input; an input that runs out reads as zeros. */
class InputBytes
{
public:
    InputBytes (const uint8_t* d, size_t n) noexcept : data (d), size (n) {}

    uint8_t byte() noexcept                 { return position < size ? data[position++] : 0; }

    /** Up to `count` bytes of the input, as many as are left. */
    std::vector<uint8_t> bytes (size_t count)
    {
        const auto n = std::min (count, remaining());
        std::vector<uint8_t> result (data + position, data + position + n);
        position += n;
        return result;
    }

    std::vector<uint8_t> rest()             { return bytes (remaining()); }
    size_t remaining() const noexcept       { return size - position; }

private:
    const uint8_t* data;
    size_t size, position = 0;
};

/** A folder of this process's own, removed when it ends, for the harnesses whose parser reads
    files: each input is written there and read back through the product's own reader. */
inline const juce::File& scratchFolder()
{
    struct Folder
    {
        const juce::File file = juce::File::createTempFile ("-quillon-fuzz");
        Folder()   { file.createDirectory(); }
        ~Folder()  { file.deleteRecursively(); }
    };

    static const Folder folder;
    return folder.file;
}

} // namespace TWK::Fuzz

#define TWK_FUZZ_CHECK(condition) \
    ((condition) ? (void) 0 : TWK::Fuzz::fail ("check failed: " #condition, __FILE__, __LINE__))
