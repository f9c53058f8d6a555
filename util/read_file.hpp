#pragma once

#include "util/function_ref.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

// Reading the files a user's profile, a command line or a record names:
// only regular files are read. Each is opened without blocking and checked
// before a byte is read, so a FIFO never waits for a writer, a device such
// as /dev/zero is never read without end, and a folder is no file.
namespace zan::util {

enum class read_failure
{
    open,        // the file could not be opened; `error_number` says why
    not_regular, // a FIFO, a device, a folder, a socket
    too_large,   // more bytes than the reader takes; `size` is the size found
    read,        // reading failed midway; `error_number` says why
};

// Thrown by the readers below; its text names the path and says why.
class file_read_error : public std::runtime_error
{
  public:
    file_read_error(read_failure failure,
                    std::filesystem::path const& path,
                    int error_number,
                    std::uintmax_t size);

    read_failure failure() const noexcept { return failure_; }
    int error_number() const noexcept { return error_number_; }
    std::uintmax_t size() const noexcept { return size_; }

  private:
    read_failure failure_;
    int error_number_;
    std::uintmax_t size_;
};

// The whole regular file at `path`, which must hold at most `limit` bytes,
// also when it grows while it is read. Any thread.
std::string read_whole_file(std::filesystem::path const& path, std::size_t limit);

// Hands the regular file's bytes to `take` chunk by chunk, in constant
// memory, whatever its size. Any thread.
void read_file_chunks(std::filesystem::path const& path, function_ref<void(std::string_view)> take);

// The size of the regular file at `path`, for a reader of its own (a
// library's) that opens it blocking; reads nothing. Any thread.
std::uintmax_t regular_file_size(std::filesystem::path const& path);

} // namespace zan::util
