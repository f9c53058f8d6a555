/*
 * Lets libsndfile read from memory, write to memory or write to a file descriptor through its
 * virtual I/O callbacks. Each open passes the object itself as the callbacks' user pointer, so the
 * object must stay in place and outlive the returned handle. Callbacks answer with counts or -1
 * and note trouble in the object; throw_if_failed raises a noted text later, outside libsndfile's
 * C code. With a descriptor, the handle has to be closed before close() is called, as libsndfile
 * may still update the header at that point.
 */
#include "audio/sndfile_io.hpp"

#include "audio/sndfile_format.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace zan::audio::detail {

// A null file is allowed: libsndfile then describes the last failed open.
std::string sndfile_error_text(SNDFILE* file)
{
    return sf_strerror(file);
}

void configure_writer(SNDFILE* file, int format, double compression)
{
    // Samples beyond full scale are clamped when converted to integers; without this they could
    // wrap round to the opposite sign.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if (is_lossy_sndfile_format(format)) {
        auto mode = int{ SF_BITRATE_MODE_VARIABLE };
        sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof(mode));
        sf_command(file, SFC_SET_COMPRESSION_LEVEL, &compression, sizeof(compression));
    }
}

void sf_vio_failure::throw_if_failed() const
{
    if (!failure_.empty())
        throw std::runtime_error{ failure_ };
}

namespace {

// The cast is unchecked: the type named here must be exactly the one whose open passed this.
template<typename Io>
Io& self(void* user)
{
    return *static_cast<Io*>(user);
}

} // namespace

sndfile_ptr sf_vio_reader::open(SF_INFO& info)
{
    // One table serves all readers, since the lambdas capture nothing and find their object
    // through u.
    static SF_VIRTUAL_IO callbacks = {
        [](void* u) { return self<sf_vio_reader>(u).length(); },
        [](sf_count_t offset, int whence, void* u) {
            return self<sf_vio_reader>(u).seek(offset, whence);
        },
        [](void* dst, sf_count_t count, void* u) {
            return self<sf_vio_reader>(u).read(dst, count);
        },
        [](const void*, sf_count_t, void* u) -> sf_count_t {
            self<sf_vio_reader>(u).fail("write: not implemented");
            return 0;
        },
        [](void* u) { return self<sf_vio_reader>(u).tell(); },
    };
    return sndfile_ptr{ sf_open_virtual(&callbacks, SFM_READ, &info, this) };
}

// The new position is not checked against the content; read answers 0 when it lies outside. With
// 100 bytes, SEEK_END and -10 give 90. An unknown whence leaves the position as it was.
sf_count_t sf_vio_reader::seek(sf_count_t offset, int whence)
{
    auto size = static_cast<std::int64_t>(content_.size());
    switch (whence) {
        case SEEK_SET:
            position_ = offset;
            break;
        case SEEK_CUR:
            position_ += offset;
            break;
        case SEEK_END:
            position_ = size + offset;
            break;
        default:
            break;
    }
    return position_;
}

sf_count_t sf_vio_reader::read(void* destination, sf_count_t count)
{
    auto size = static_cast<std::int64_t>(content_.size());
    if (count <= 0 || position_ < 0 || position_ >= size)
        return 0;
    // At position 90 of 100, a request for 64 bytes yields 10, and the next one yields 0, which
    // marks the end.
    auto n = std::min<std::int64_t>(count, size - position_);
    std::memcpy(destination, content_.data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

sndfile_ptr sf_vio_writer::open(SF_INFO& info)
{
    static SF_VIRTUAL_IO callbacks = {
        [](void* u) { return self<sf_vio_writer>(u).length(); },
        [](sf_count_t offset, int whence, void* u) {
            return self<sf_vio_writer>(u).seek(offset, whence);
        },
        [](void*, sf_count_t, void* u) -> sf_count_t {
            self<sf_vio_writer>(u).fail("read: not implemented");
            return 0;
        },
        [](const void* data, sf_count_t count, void* u) {
            return self<sf_vio_writer>(u).write(data, count);
        },
        [](void* u) { return self<sf_vio_writer>(u).tell(); },
    };
    return sndfile_ptr{ sf_open_virtual(&callbacks, SFM_WRITE, &info, this) };
}

sf_count_t sf_vio_writer::seek(sf_count_t offset, int whence)
{
    if (whence < SEEK_SET || whence > SEEK_END) {
        fail("bad whence!");
        return -1;
    }
    // A refused position is permanent: from then on seek gives -1 and write gives 0, so no data
    // lands at a wrong offset.
    if (failed_)
        return -1;
    auto base = whence == SEEK_SET   ? 0
                : whence == SEEK_CUR ? position_
                                     : static_cast<std::int64_t>(bytes_.size());
    auto target = base + offset;
    // Like a string stream, the output cannot be positioned outside what it holds.
    if (target < 0 || target > static_cast<std::int64_t>(bytes_.size())) {
        failed_ = true;
        return -1;
    }
    position_ = target;
    return position_;
}

sf_count_t sf_vio_writer::write(const void* data, sf_count_t count)
{
    if (failed_ || count <= 0)
        return 0;
    auto n = static_cast<std::size_t>(count);
    auto at = static_cast<std::size_t>(position_);
    // Grows only past the end: with 100 bytes held, 20 bytes at 90 make it 110, while 44 bytes at
    // 0 overwrite in place.
    if (at + n > bytes_.size())
        bytes_.resize(at + n);
    std::memcpy(bytes_.data() + at, data, n);
    position_ += count;
    // Going back to rewrite earlier bytes must not lower the furthest end reached.
    high_water_ = std::max(high_water_, position_);
    return count;
}

// Fallback for a file that close() did not finish: the descriptor is released without fsync, and
// errors go unreported.
sf_vio_file::~sf_vio_file()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// Takes ownership of fd. The descriptor held before is closed first, so fd must be a different
// one.
void sf_vio_file::adopt(int fd)
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

sndfile_ptr sf_vio_file::open(SF_INFO& info)
{
    static SF_VIRTUAL_IO callbacks = {
        [](void* u) { return self<sf_vio_file>(u).length(); },
        [](sf_count_t offset, int whence, void* u) {
            return self<sf_vio_file>(u).seek(offset, whence);
        },
        [](void* dst, sf_count_t count, void* u) { return self<sf_vio_file>(u).read(dst, count); },
        [](const void* data, sf_count_t count, void* u) {
            return self<sf_vio_file>(u).write(data, count);
        },
        [](void* u) { return self<sf_vio_file>(u).tell(); },
    };
    return sndfile_ptr{ sf_open_virtual(&callbacks, SFM_WRITE, &info, this) };
}

void sf_vio_file::close()
{
    if (fd_ < 0)
        return;
    // The file is renamed onto its target next: its bytes must be on disk first,
    // and a write-back error must fail the render rather than pass unseen.
    if (::fsync(fd_) != 0)
        fail("fsync: " + std::generic_category().message(errno));
    // Runs even after a failed fsync, so the descriptor is not leaked; fail then keeps the fsync
    // text.
    if (::close(fd_) != 0)
        fail("close: " + std::generic_category().message(errno));
    // Cleared even if closing failed, because the number may already belong to another file and
    // must not be closed again by the destructor.
    fd_ = -1;
}

void sf_vio_file::fail(std::string text)
{
    // The first error is kept, as later ones are often just its consequences.
    if (failure_.empty())
        failure_ = std::move(text);
}

sf_count_t sf_vio_file::length()
{
    struct stat st
    {};
    if (::fstat(fd_, &st) != 0) {
        fail("stat: " + std::generic_category().message(errno));
        return -1;
    }
    return st.st_size;
}

// whence goes to lseek unchanged, and unlike the memory writer a position past the end is
// accepted.
sf_count_t sf_vio_file::seek(sf_count_t offset, int whence)
{
    auto at = ::lseek(fd_, offset, whence);
    if (at < 0)
        fail("seek: " + std::generic_category().message(errno));
    return at;
}

sf_count_t sf_vio_file::read(void* destination, sf_count_t count)
{
    sf_count_t done = 0;
    // One call may deliver less than asked, so reading goes on until count, end of file or an
    // error; the bytes read so far are returned in each case.
    while (done < count) {
        auto n = ::read(
          fd_, static_cast<char*>(destination) + done, static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            fail("read: " + std::generic_category().message(errno));
            break;
        }
        // End of file gives a short count but is not noted as a failure.
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

sf_count_t sf_vio_file::write(const void* data, sf_count_t count)
{
    sf_count_t done = 0;
    // If 1000 of 4096 bytes are taken, the next round offers the remaining 3096 from offset 1000.
    while (done < count) {
        auto n = ::write(
          fd_, static_cast<const char*>(data) + done, static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as a failure too, or the loop might never end; errno is consulted only for a
        // negative result, since zero does not set it.
        if (n <= 0) {
            // What was written before the failure, and the errno of the
            // failure (EFBIG past a file-size limit, ENOSPC on a full disk).
            auto reason =
              n < 0 ? std::generic_category().message(errno) : std::string{ "nothing written" };
            fail(fmt::format("short write ({} of {} bytes): {}", done, count, reason));
            break;
        }
        done += n;
    }
    return done;
}

sf_count_t sf_vio_file::tell()
{
    // The kernel's offset is the only position kept, so it cannot drift from what read, write and
    // seek did.
    auto at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0)
        fail("tell: " + std::generic_category().message(errno));
    return at;
}

} // namespace zan::audio::detail
