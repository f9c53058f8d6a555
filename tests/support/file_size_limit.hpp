#pragma once

#include "util/file_size_signal.hpp"

#include <sys/resource.h>

namespace zan::test {

// Lowers the file size limit of the process while it lives. SIGXFSZ is
// ignored first, as the program does at start, so a write past the limit
// fails with EFBIG: the writers under test must turn that into an error.
// Process-wide: tests using it must not run other writers in parallel
// threads.
class file_size_limit
{
  public:
    explicit file_size_limit(rlim_t bytes)
    {
        util::ignore_file_size_signal();
        getrlimit(RLIMIT_FSIZE, &previous_);
        auto lower = previous_;
        lower.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~file_size_limit() { setrlimit(RLIMIT_FSIZE, &previous_); }
    file_size_limit(const file_size_limit&) = delete;
    file_size_limit& operator=(const file_size_limit&) = delete;

  private:
    rlimit previous_{};
};

} // namespace zan::test
