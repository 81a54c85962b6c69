#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace TWK::Test
{

/** The names of this process's threads as the kernel keeps them (15 characters at most), sorted:
    what is left of a plug-in's threads once its instances are gone. */
inline std::vector<std::string> threadNames()
{
    std::vector<std::string> names;

    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::ifstream comm (task.path() / "comm");
        std::string name;
        std::getline (comm, name);
        names.push_back (name);
    }

    std::sort (names.begin(), names.end());
    return names;
}

} // namespace TWK::Test
