/*
 * Ages files by backdating their write times, then checks which of them a clean-up in between has
 * left, both from one list.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zan::test {

// A file left in a folder `age` ago, and whether a clean-up must keep it.
struct aged_file
{
    std::string name;
    std::chrono::minutes age;
    bool stays;
};

inline void plant_aged_files(std::filesystem::path const& folder,
                             std::vector<aged_file> const& files)
{
    auto const now = std::filesystem::file_time_type::clock::now();
    for (auto const& f : files) {
        std::ofstream{ folder / f.name } << "left";
        // Set after the temporary stream has closed, since writing would move the time back to
        // now. Throws if the file could not be created, such as in a missing folder.
        std::filesystem::last_write_time(folder / f.name, now - f.age);
    }
}

inline void expect_aged_files_kept_as_marked(std::filesystem::path const& folder,
                                             std::vector<aged_file> const& files)
{
    for (auto const& f : files)
        EXPECT_EQ(std::filesystem::exists(folder / f.name), f.stays) << f.name;
}

} // namespace zan::test
