#include "util/write_file_atomically.hpp"

#include "util/random_engine.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zan::util {

namespace fs = std::filesystem;

namespace {

// The same bound the kernel puts on symbolic links in one lookup.
constexpr int max_link_hops = 40;
constexpr int max_name_attempts = 100;

[[noreturn]] void fail(const fs::path& path, const std::string& why)
{
    throw std::runtime_error{ fmt::format("could not write file '{}': {}", path.string(), why) };
}

[[noreturn]] void fail_errno(const fs::path& path, int error)
{
    fail(path, std::strerror(error));
}

constexpr std::string_view temporary_marker = ".tmp-";
constexpr std::size_t temporary_digits = 8;

// Where the bytes really go: the end of a chain of symbolic links, which may
// not exist yet.
fs::path resolve_links(const fs::path& target)
{
    auto path = target;
    for (int hop = 0;; ++hop) {
        std::error_code error;
        auto status = fs::symlink_status(path, error);
        if (error || !fs::is_symlink(status))
            return path;
        if (hop == max_link_hops)
            fail(target, "too many levels of symbolic links");
        auto link = fs::read_symlink(path, error);
        if (error)
            fail(target, error.message());
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
}

// Closes and removes the temporary file unless released. Its writer lock
// lasts past `close`, on a second descriptor, until the file is renamed into
// place or removed: unlocked meanwhile, a clean-up would take it.
class temporary_file
{
  public:
    temporary_file(int fd, fs::path path)
      : fd_{ fd }
      , lock_{ ::dup(fd) }
      , path_{ std::move(path) }
    {
    }
    ~temporary_file()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!path_.empty())
            ::unlink(path_.c_str());
        if (lock_ >= 0)
            ::close(lock_);
    }
    temporary_file(const temporary_file&) = delete;
    temporary_file& operator=(const temporary_file&) = delete;

    int fd() const { return fd_; }
    const fs::path& path() const { return path_; }

    // Returns close's error number, 0 on success.
    int close()
    {
        int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }
    void release() { path_.clear(); }

  private:
    int fd_;
    int lock_;
    fs::path path_;
};

// What a file name may hold on the file systems we write to.
constexpr std::size_t max_name_bytes = 255;
constexpr std::size_t max_stem_bytes =
  max_name_bytes - 1 - temporary_marker.size() - temporary_digits;

// The part of `name` a temporary's name holds: all of it, or as much as fits
// cut before a UTF-8 character that would not.
std::string_view temporary_stem(std::string_view name)
{
    if (name.size() <= max_stem_bytes)
        return name;
    auto end = max_stem_bytes;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

bool is_hex_digits(std::string_view digits)
{
    return std::all_of(digits.begin(), digits.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

// Whether `candidate` has a temporary's shape, `.<stem>.tmp-<8 hex digits>`,
// for any stem.
bool is_any_temporary(std::string_view candidate)
{
    auto const tail = temporary_marker.size() + temporary_digits;
    return candidate.size() > 1 + tail && candidate[0] == '.' &&
           candidate.substr(candidate.size() - tail, temporary_marker.size()) == temporary_marker &&
           is_hex_digits(candidate.substr(candidate.size() - temporary_digits));
}

// Whether `candidate` is a name `temporary_path_beside` gives for `name`.
bool is_temporary_of(std::string_view candidate, std::string_view name)
{
    auto const stem = temporary_stem(name);
    auto const size = 1 + stem.size() + temporary_marker.size() + temporary_digits;
    return candidate.size() == size && is_any_temporary(candidate) &&
           candidate.substr(1, stem.size()) == stem;
}

using file_clock = std::chrono::system_clock;

file_clock::time_point modified_at(struct stat const& status)
{
    return file_clock::time_point{ std::chrono::duration_cast<file_clock::duration>(
      std::chrono::seconds{ status.st_mtim.tv_sec } +
      std::chrono::nanoseconds{ status.st_mtim.tv_nsec }) };
}

struct found_temporary
{
    std::string name;
    struct stat status;
};

// The files and folders in `folder` named as temporaries are; links and
// anything else stay out.
std::vector<found_temporary> temporaries_in(const fs::path& folder)
{
    std::vector<found_temporary> found;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return found;
    while (auto const* entry = ::readdir(dir)) {
        std::string_view const candidate{ entry->d_name };
        if (!is_any_temporary(candidate))
            continue;
        struct stat status;
        if (::fstatat(::dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)))
            found.push_back({ std::string{ candidate }, status });
    }
    ::closedir(dir);
    return found;
}

// Marks the new temporary `fd` as a running writer's for as long as it stays
// open. False when a clean-up took it for abandoned before the mark and
// removed it: the clean-up removes only while it holds the lock itself.
bool lock_as_writer(int fd)
{
    // Shared: a lock is only a sign of life, and a clean-up asks for it
    // exclusively. Where the file system has no such locks, no clean-up can
    // take the file either.
    int locked;
    do
        locked = ::flock(fd, LOCK_SH);
    while (locked != 0 && errno == EINTR);
    if (locked != 0)
        return true;
    struct stat status;
    return ::fstat(fd, &status) != 0 || status.st_nlink > 0;
}

// Removes the temporary file or folder at `path` when no running writer
// holds its lock, and only while holding the lock itself, so that a writer
// that made it a moment ago and locks it next finds it gone and makes
// another. Only this user's, and only what the name still names.
bool remove_if_abandoned(const fs::path& path)
{
    int const fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat held;
    struct stat named;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && held.st_nlink > 0 &&
        held.st_uid == ::geteuid() && ::lstat(path.c_str(), &named) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
        std::error_code ec;
        if (S_ISDIR(held.st_mode))
            removed = fs::remove_all(path, ec) != static_cast<std::uintmax_t>(-1) && !ec;
        else if (S_ISREG(held.st_mode))
            removed = ::unlink(path.c_str()) == 0;
    }
    ::close(fd);
    return removed;
}

// The temporary folders this process works in, each held by an open
// descriptor that carries its writer lock; a folder's entry goes once the
// folder is removed.
class held_folders
{
  public:
    void hold(int fd)
    {
        std::lock_guard lock{ mutex_ };
        std::erase_if(fds_, [](int held) {
            struct stat status;
            if (::fstat(held, &status) == 0 && status.st_nlink > 0)
                return false;
            ::close(held);
            return true;
        });
        fds_.push_back(fd);
    }

  private:
    std::mutex mutex_;
    std::vector<int> fds_;
};

held_folders& temporary_folders()
{
    static held_folders folders;
    return folders;
}

fs::path folder_of(const fs::path& path)
{
    auto folder = path.parent_path();
    return folder.empty() ? fs::path{ "." } : folder;
}

// A new temporary file beside `destination`, as create_temporary_file_beside
// makes it; failures name `target`.
open_temporary make_temporary_file(const fs::path& destination, const fs::path& target)
{
    if (destination.filename().empty())
        fail(target, "not a file name");
    remove_abandoned_temporaries(folder_of(destination));
    for (int attempt = 0; attempt < max_name_attempts; ++attempt) {
        auto candidate = temporary_path_beside(destination);
        // Created like any new file (0666 less the umask); an existing target's
        // bits are copied over later.
        int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            if (lock_as_writer(fd))
                return { fd, candidate };
            ::close(fd);
            continue;
        }
        if (errno != EEXIST)
            fail_errno(target, errno);
    }
    fail(target, "no free temporary file name");
}

temporary_file create_beside(const fs::path& destination, const fs::path& target)
{
    auto made = make_temporary_file(destination, target);
    return temporary_file{ made.fd, std::move(made.path) };
}

// Returns write's error number, 0 when everything was written.
int write_all(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        auto written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

// A stream buffer over the temporary file that keeps the first write error.
class file_writer : public std::streambuf
{
  public:
    explicit file_writer(int fd)
      : fd_{ fd }
    {
        setp(buffer_.data(), buffer_.data() + buffer_.size());
    }

    int error() const { return error_; }

  protected:
    int_type overflow(int_type c) override
    {
        if (sync() != 0)
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override
    {
        if (error_ == 0)
            error_ = write_all(fd_, pbase(), static_cast<std::size_t>(pptr() - pbase()));
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        return error_ == 0 ? 0 : -1;
    }

  private:
    int fd_;
    int error_ = 0;
    std::array<char, 64 * 1024> buffer_{};
};

void write_through(temporary_file& file,
                   const fs::path& target,
                   const std::function<void(std::ostream&)>& produce)
{
    file_writer writer{ file.fd() };
    std::ostream out{ &writer };
    produce(out);
    out.flush();
    if (writer.error() != 0)
        fail_errno(target, writer.error());
    if (!out)
        fail(target, "the stream failed");
}

void finish_writing(temporary_file& file, const fs::path& target)
{
    if (::fsync(file.fd()) != 0)
        fail_errno(target, errno);
    if (int error = file.close(); error != 0)
        fail_errno(target, error);
}

// The rename itself reaches the disk with the folder; the new file is in place
// already, so a folder that cannot be synced is not a failure.
void sync_folder(const fs::path& destination)
{
    auto folder = destination.parent_path();
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// Writes the stream's bytes through the temporary file into place.
void replace_with(const fs::path& target, const std::function<void(std::ostream&)>& produce)
{
    auto destination = resolve_links(target);
    auto file = create_beside(destination, target);

    struct stat existing;
    if (::stat(destination.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            fail(target, "is a directory");
        if (::fchmod(file.fd(), existing.st_mode & 07777) != 0)
            fail_errno(target, errno);
    }

    write_through(file, target, produce);
    finish_writing(file, target);
    if (::rename(file.path().c_str(), destination.c_str()) != 0)
        fail_errno(target, errno);
    file.release();
    sync_folder(destination);
}

void write_bytes(const fs::path& target, const char* data, std::size_t size)
{
    replace_with(target,
                 [&](std::ostream& out) { out.write(data, static_cast<std::streamsize>(size)); });
}

// Moves the finished file into place unless something is there. False when
// the name is taken.
bool move_without_replacing(temporary_file& file, const fs::path& target)
{
    if (!rename_without_replacing(file.path(), target))
        return false;
    file.release();
    return true;
}

bool exists_as_anything(const fs::path& path)
{
    struct stat ignored;
    return ::lstat(path.c_str(), &ignored) == 0;
}

} // namespace

bool rename_without_replacing(const fs::path& from, const fs::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    if (errno != EINVAL && errno != ENOSYS)
        fail_errno(to, errno);
    // File systems without the flag: a hard link never replaces either.
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST)
            return false;
        fail_errno(to, errno);
    }
    ::unlink(from.c_str());
    return true;
}

fs::path final_link_target(const fs::path& target)
{
    return resolve_links(target);
}

std::size_t remove_stale_temporaries(const fs::path& folder,
                                     std::span<const std::string> names,
                                     std::chrono::seconds age)
{
    auto const now = file_clock::now();
    std::size_t removed = 0;
    for (auto const& [candidate, status] : temporaries_in(folder))
        if (S_ISREG(status.st_mode) && now - modified_at(status) > age &&
            std::any_of(
              names.begin(),
              names.end(),
              [&](const std::string& name) { return is_temporary_of(candidate, name); }) &&
            ::unlink((folder / candidate).c_str()) == 0)
            ++removed;
    return removed;
}

std::size_t remove_abandoned_temporaries(const fs::path& folder)
{
    std::size_t removed = 0;
    for (auto const& found : temporaries_in(folder))
        if (remove_if_abandoned(folder / found.name))
            ++removed;
    return removed;
}

fs::path temporary_path_beside(const fs::path& target)
{
    auto engine = random_engine{}.randomized();
    auto const name = target.filename().string();
    auto const stem = temporary_stem(name);
    return target.parent_path() /
           fmt::format(".{}{}{:0{}x}", stem, temporary_marker, engine(), temporary_digits);
}

fs::path create_temporary_folder_beside(const fs::path& target)
{
    remove_abandoned_temporaries(folder_of(target));
    for (int attempt = 0; attempt < max_name_attempts; ++attempt) {
        auto candidate = temporary_path_beside(target);
        if (::mkdir(candidate.c_str(), 0777) == 0) {
            int fd = ::open(candidate.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            // Gone already: a clean-up took it for abandoned.
            if (fd < 0 && errno == ENOENT)
                continue;
            if (fd < 0) {
                // Unmarked, the next write beside it would take it for abandoned.
                int const error = errno;
                ::rmdir(candidate.c_str());
                fail_errno(target, error);
            }
            if (!lock_as_writer(fd)) {
                ::close(fd);
                continue;
            }
            temporary_folders().hold(fd);
            return candidate;
        }
        if (errno != EEXIST)
            fail_errno(target, errno);
    }
    fail(target, "no free temporary folder name");
}

open_temporary create_temporary_file_beside(const fs::path& target)
{
    return make_temporary_file(target, target);
}

void write_file_atomically(const fs::path& target, std::string_view bytes)
{
    write_bytes(target, bytes.data(), bytes.size());
}

void write_file_atomically(const fs::path& target, std::span<const std::byte> bytes)
{
    write_bytes(target, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void write_file_atomically(const fs::path& target,
                           const std::function<void(std::ostream&)>& produce)
{
    replace_with(target, produce);
}

bool create_file_atomically(const fs::path& target,
                            const std::function<void(std::ostream&)>& produce)
{
    if (exists_as_anything(target))
        return false;
    auto file = create_beside(target, target);
    write_through(file, target, produce);
    finish_writing(file, target);
    if (!move_without_replacing(file, target))
        return false;
    sync_folder(target);
    return true;
}

} // namespace zan::util
