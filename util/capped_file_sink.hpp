#pragma once

#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>

#include <cstddef>
#include <filesystem>
#include <mutex>

namespace zan::util {

// A log file that never grows past `cap` bytes: emptied at start (the
// previous file removed), and once the next line would pass the cap, its
// lines are copied to `previous`, replacing what was there, and it starts
// over empty. It stays the same file throughout, so a lock another
// descriptor holds on it stays too. Each line goes to the system as it
// comes, nothing waits in a buffer. A failed write throws spdlog's error,
// which the logger reports; the lines go on counting, so a file stopped by
// a size limit below the cap starts over in time. Opening fails with
// spdlog's error. Any thread, as spdlog sinks are.
class capped_file_sink final : public spdlog::sinks::base_sink<std::mutex>
{
  public:
    capped_file_sink(std::filesystem::path file, std::filesystem::path previous, std::size_t cap);
    ~capped_file_sink() override;
    capped_file_sink(capped_file_sink const&) = delete;
    capped_file_sink& operator=(capped_file_sink const&) = delete;

  protected:
    void sink_it_(spdlog::details::log_msg const& msg) override;
    void flush_() override {}

  private:
    void start_over();

    std::filesystem::path file_;
    std::filesystem::path previous_;
    std::size_t cap_;
    std::size_t size_ = 0;
    int fd_ = -1;
};

} // namespace zan::util
