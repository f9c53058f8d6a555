#pragma once

#include <sys/resource.h>

#include <csignal>

namespace zan::test {

// Lowers the file size limit of the process while it lives; writes beyond it
// fail instead of raising a signal. Process-wide: tests using it must not run
// other writers in parallel threads.
class file_size_limit
{
public:
    explicit file_size_limit(rlim_t bytes)
        : handler_{std::signal(SIGXFSZ, SIG_IGN)}
    {
        getrlimit(RLIMIT_FSIZE, &previous_);
        auto lower = previous_;
        lower.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~file_size_limit()
    {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, handler_);
    }
    file_size_limit(const file_size_limit&) = delete;
    file_size_limit& operator=(const file_size_limit&) = delete;

private:
    rlimit previous_{};
    void (*handler_)(int);
};

} // namespace zan::test
