// Runs a harness over files and folders of inputs, once each, as libFuzzer does when it is given
// files: the normal suite replays every seed and every input that ever failed through the same
// entry point the fuzzer drives. A folder with no inputs fails, so a moved corpus cannot pass
// unseen.

#include "FuzzSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

namespace
{
std::vector<std::filesystem::path> inputsIn (const std::filesystem::path& path)
{
    std::vector<std::filesystem::path> inputs;

    if (std::filesystem::is_directory (path))
    {
        for (const auto& entry : std::filesystem::directory_iterator (path))
            if (entry.is_regular_file())
                inputs.push_back (entry.path());
    }
    else if (std::filesystem::is_regular_file (path))
    {
        inputs.push_back (path);
    }

    std::sort (inputs.begin(), inputs.end());
    return inputs;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: " << argv[0] << " FILE_OR_FOLDER...\n";
        return 2;
    }

    for (int i = 1; i < argc; ++i)
    {
        const auto inputs = inputsIn (argv[i]);

        if (inputs.empty())
        {
            std::cerr << argv[i] << ": no inputs\n";
            return 1;
        }

        for (const auto& input : inputs)
        {
            std::ifstream stream (input, std::ios::binary);

            if (! stream)
            {
                std::cerr << input.string() << ": cannot read\n";
                return 1;
            }

            const std::vector<uint8_t> bytes ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());

            std::cout << "replaying " << input.string() << " (" << bytes.size() << " bytes)" << std::endl;
            LLVMFuzzerTestOneInput (bytes.data(), bytes.size());
        }

        std::cout << argv[i] << ": " << inputs.size() << " inputs replayed" << std::endl;
    }

    return 0;
}
