/*
 * Writes log lines straight to a file descriptor and counts their bytes to know when the file is
 * full. The constructor clears the old files and opens the descriptor; sink_it_ then handles each
 * line and calls start_over when the line would not fit.
 */
#include "util/capped_file_sink.hpp"

#include <spdlog/common.h>

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace zan::util {

namespace fs = std::filesystem;

capped_file_sink::capped_file_sink(fs::path file, fs::path previous, std::size_t cap)
  : file_{ std::move(file) }
  , previous_{ std::move(previous) }
  , cap_{ cap }
{
    std::error_code ignored;
    if (file_.has_parent_path())
        fs::create_directories(file_.parent_path(), ignored);
    fs::remove(previous_, ignored);
    // Appending, so that writes follow the file back to its start.
    fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
    if (fd_ < 0)
        spdlog::throw_spdlog_ex("Failed opening file " + file_.string() + " for writing", errno);
}

capped_file_sink::~capped_file_sink()
{
    ::close(fd_);
}

void capped_file_sink::sink_it_(spdlog::details::log_msg const& msg)
{
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    // With a cap of 100 and size_ at 90, a line of 10 bytes still fits and one of 11 starts over.
    // An empty file is not started over.
    if (size_ > 0 && size_ + formatted.size() > cap_)
        start_over();
    size_ += formatted.size();
    auto const* data = formatted.data();
    auto left = formatted.size();
    while (left > 0) {
        // write may take only part of the line, so the loop goes on with the rest.
        auto const written = ::write(fd_, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            spdlog::throw_spdlog_ex("Failed writing to file " + file_.string(), errno);
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

void capped_file_sink::start_over()
{
    size_ = 0;
    std::error_code ignored;
    // A failed copy is ignored: the file is emptied even if its lines could not be kept.
    fs::copy_file(file_, previous_, fs::copy_options::overwrite_existing, ignored);
    if (::ftruncate(fd_, 0) != 0)
        spdlog::throw_spdlog_ex("Failed emptying file " + file_.string(), errno);
}

} // namespace zan::util
