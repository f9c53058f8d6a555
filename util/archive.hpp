#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>

namespace zan::util {

// Thrown when the archive cannot be opened at all, as opposed to an archive
// lacking an entry or failing to read one. `code` is libzip's error code
// (ZIP_ER_NOZIP for bytes that are no zip archive, ZIP_ER_NOENT, ...).
class archive_open_error : public std::runtime_error
{
  public:
    archive_open_error(int code, std::string const& text)
      : std::runtime_error{ text }
      , code_{ code }
    {
    }

    int code() const noexcept { return code_; }

  private:
    int code_;
};

inline constexpr std::size_t no_archive_limit = std::numeric_limits<std::size_t>::max();
// The bound on an audio entry, read whole into memory or onto the disk.
inline constexpr std::size_t max_audio_entry_bytes = std::size_t{ 2 } << 30;

// Writes the bytes of one entry of the zip file at archive_path to out.
// Throws std::runtime_error when the archive cannot be opened, when there is
// no entry of that exact name ("<entry> doesn't exist in <archive path>"),
// when the entry cannot be opened (encrypted) or when reading it fails.
// An entry declaring more than `limit` bytes, or yielding more than it
// declares, fails before it is read past that point, as does one declaring
// far more than its compressed size ("<entry> in <archive> is too large").
void read_from_archive(const std::filesystem::path& archive_path,
                       const std::string& entry_name,
                       std::ostream& out,
                       std::size_t limit);

std::string read_from_archive(const std::filesystem::path& archive_path,
                              const std::string& entry_name,
                              std::size_t limit);

// The same for an archive held in memory; the missing-entry text ends in
// "doesn't exist in archive".
std::string read_from_archive_buffer(const std::string& archive_bytes,
                                     const std::string& entry_name,
                                     std::size_t limit);

} // namespace zan::util
