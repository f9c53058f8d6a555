/*
 * Builds small archives for tests with libzip and reads archives back as a list of names and
 * bytes. Trouble is reported through gtest assertions, so a failed write_zip returns to its
 * caller, which carries on.
 */
#pragma once

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zan::test {

// Writes a real zip archive holding the given entries (name to bytes).
inline void write_zip(const std::filesystem::path& path,
                      const std::map<std::string, std::string>& entries)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (auto& [name, bytes] : entries) {
        // The source only refers to bytes (the last 0 leaves ownership with the map), so entries
        // must stay alive until zip_close, which does the actual writing.
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        ASSERT_NE(source, nullptr);
        // On success the archive owns the source.
        ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

// Entry names in archive order with their bytes, read back through libzip.
inline std::vector<std::pair<std::string, std::string>> zip_entries(
  const std::filesystem::path& path)
{
    int code = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &code);
    EXPECT_NE(z, nullptr) << path << " " << code;
    std::vector<std::pair<std::string, std::string>> out;
    if (!z)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
        std::string bytes(st.size, '\0');
        if (auto* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0)) {
            zip_fread(f, bytes.data(), bytes.size());
            zip_fclose(f);
        }
        out.emplace_back(st.name, bytes);
    }
    // Closes the handle without writing anything back.
    zip_discard(z);
    return out;
}

} // namespace zan::test
