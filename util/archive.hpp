#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>

namespace zan::util {

// Thrown when the bytes are not a zip archive that can be opened at all, as
// opposed to an archive lacking an entry or failing to read one.
class archive_open_error : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::size_t no_archive_limit = std::numeric_limits<std::size_t>::max();

// Writes the bytes of one entry of the zip file at archive_path to out.
// Throws std::runtime_error when the archive cannot be opened, when there is
// no entry of that exact name ("<entry> doesn't exist in <archive path>"),
// when the entry cannot be opened (encrypted) or when reading it fails.
// An entry declaring more than `limit` bytes, or yielding more than it
// declares, fails before it is read past that point.
void read_from_archive(const std::filesystem::path& archive_path,
                       const std::string& entry_name,
                       std::ostream& out,
                       std::size_t limit = no_archive_limit);

std::string read_from_archive(const std::filesystem::path& archive_path,
                              const std::string& entry_name,
                              std::size_t limit = no_archive_limit);

// The same for an archive held in memory; the missing-entry text ends in
// "doesn't exist in archive".
std::string read_from_archive_buffer(const std::string& archive_bytes,
                                     const std::string& entry_name,
                                     std::size_t limit = no_archive_limit);

} // namespace zan::util
