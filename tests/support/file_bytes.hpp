#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zan::test {

// The whole content of a file, byte for byte; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in{ path, std::ios::binary };
    return { std::istreambuf_iterator<char>{ in }, {} };
}

// Writes `bytes` as the whole content of the file at `path`, as a plain
// write does (the writes under test are the atomic ones).
inline void write_file(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream{ path, std::ios::binary } << bytes;
}

} // namespace zan::test
