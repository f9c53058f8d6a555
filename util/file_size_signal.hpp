#pragma once

#include <signal.h>

namespace zan::util {

// A write past the file size limit raises SIGXFSZ, whose default ends the
// process. Held back on this thread while a write runs, and consumed
// afterwards, the write fails with EFBIG instead, whatever the disposition.
class file_size_signal_held
{
  public:
    file_size_signal_held();
    ~file_size_signal_held();
    file_size_signal_held(const file_size_signal_held&) = delete;
    file_size_signal_held& operator=(const file_size_signal_held&) = delete;

  private:
    sigset_t previous_{};
};

} // namespace zan::util
