/*
 * Reads regular files through a small owner of the file descriptor, which opens and checks the
 * file in its constructor and closes it in its destructor. The three public functions each build
 * one: to gather the bytes under a limit, to pass them on in chunks, or to ask only for the size.
 * Failures leave as file_read_error, whose text is put together here.
 */
#include "util/read_file.hpp"

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

namespace zan::util {

namespace fs = std::filesystem;

namespace {

std::string failure_text(read_failure failure,
                         fs::path const& path,
                         int error_number,
                         std::uintmax_t size)
{
    switch (failure) {
        case read_failure::open:
            return fmt::format(
              "could not open '{}': {}", path.string(), std::strerror(error_number));
        case read_failure::not_regular:
            return fmt::format("'{}' is not a regular file", path.string());
        case read_failure::too_large:
            return fmt::format("'{}' is too large: {} bytes", path.string(), size);
        case read_failure::read:
            break;
    }
    return fmt::format("could not read '{}': {}", path.string(), std::strerror(error_number));
}

// A regular file open for reading, and its size when opened.
class regular_file
{
  public:
    explicit regular_file(fs::path const& path)
      : path_{ path }
      , fd_{ ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) }
    {
        if (fd_ < 0)
            throw file_read_error{ read_failure::open, path, errno, 0 };
        struct stat status;
        if (::fstat(fd_, &status) != 0) {
            // The destructor does not run when the constructor throws, so the descriptor is closed
            // by hand; errno is saved first because close may change it.
            auto const error = errno;
            ::close(fd_);
            throw file_read_error{ read_failure::read, path, error, 0 };
        }
        if (!S_ISREG(status.st_mode)) {
            ::close(fd_);
            throw file_read_error{ read_failure::not_regular, path, 0, 0 };
        }
        size_ = static_cast<std::uintmax_t>(status.st_size);
    }
    ~regular_file() { ::close(fd_); }
    regular_file(regular_file const&) = delete;
    regular_file& operator=(regular_file const&) = delete;

    std::uintmax_t size() const { return size_; }

    // The next bytes into `chunk`; empty at the end.
    std::string_view read(std::span<char> chunk) const
    {
        for (;;) {
            auto const n = ::read(fd_, chunk.data(), chunk.size());
            if (n >= 0)
                return { chunk.data(), static_cast<std::size_t>(n) };
            // A signal that interrupts the read before any byte arrives is no failure, so the read
            // is tried again.
            if (errno != EINTR)
                throw file_read_error{ read_failure::read, path_, errno, 0 };
        }
    }

  private:
    // Held by reference: the caller's path must outlive this object.
    fs::path const& path_;
    int fd_;
    std::uintmax_t size_ = 0;
};

} // namespace

file_read_error::file_read_error(read_failure failure,
                                 fs::path const& path,
                                 int error_number,
                                 std::uintmax_t size)
  : std::runtime_error{ failure_text(failure, path, error_number, size) }
  , failure_{ failure }
  , error_number_{ error_number }
  , size_{ size }
{
}

std::string read_whole_file(fs::path const& path, std::size_t limit)
{
    regular_file const file{ path };
    // Refuses by the size at opening, before any memory is reserved for the text.
    if (file.size() > limit)
        throw file_read_error{ read_failure::too_large, path, 0, file.size() };
    std::string text;
    text.reserve(static_cast<std::size_t>(file.size()));
    std::array<char, 64 * 1024> chunk;
    for (;;) {
        auto const bytes = file.read(chunk);
        if (bytes.empty())
            return text;
        // The text never exceeds the limit, so the subtraction cannot wrap, whereas adding the
        // sizes first could. With a limit of 10 and 8 bytes held, a chunk of 3 exceeds the 2 left
        // and throws with size 11.
        if (bytes.size() > limit - text.size())
            throw file_read_error{ read_failure::too_large, path, 0, text.size() + bytes.size() };
        text.append(bytes);
    }
}

void read_file_chunks(fs::path const& path, function_ref<void(std::string_view)> take)
{
    regular_file const file{ path };
    std::array<char, 64 * 1024> chunk;
    // Each view points into the one buffer that the next read overwrites, so `take` must copy what
    // it wants to keep.
    for (auto bytes = file.read(chunk); !bytes.empty(); bytes = file.read(chunk))
        take(bytes);
}

std::uintmax_t regular_file_size(fs::path const& path)
{
    return regular_file{ path }.size();
}

} // namespace zan::util
