#include "util/file_size_signal.hpp"

#include <pthread.h>

#include <ctime>

namespace zan::util {

namespace {

sigset_t file_size_signal_only()
{
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGXFSZ);
    return only;
}

} // namespace

file_size_signal_held::file_size_signal_held()
{
    auto only = file_size_signal_only();
    ::pthread_sigmask(SIG_BLOCK, &only, &previous_);
}

file_size_signal_held::~file_size_signal_held()
{
    if (!sigismember(&previous_, SIGXFSZ)) {
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGXFSZ)) {
            auto only = file_size_signal_only();
            timespec now{};
            ::sigtimedwait(&only, nullptr, &now);
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

} // namespace zan::util
