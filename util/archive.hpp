#pragma once

#include <filesystem>
#include <ostream>
#include <string>

namespace zan::util {

// Writes the bytes of one entry of the zip file at archive_path to out.
// Throws std::runtime_error when the archive cannot be opened, when there is
// no entry of that exact name ("<entry> doesn't exist in <archive path>"),
// when the entry cannot be opened (encrypted) or when reading it fails.
void read_from_archive(const std::filesystem::path& archive_path,
                       const std::string& entry_name,
                       std::ostream& out);

std::string read_from_archive(const std::filesystem::path& archive_path,
                              const std::string& entry_name);

// The same for an archive held in memory; the missing-entry text ends in
// "doesn't exist in archive".
std::string read_from_archive_buffer(const std::string& archive_bytes,
                                     const std::string& entry_name);

} // namespace zan::util
