/*
 * Sets SIGXFSZ to ignored through the standard signal call.
 */
#include "util/file_size_signal.hpp"

#include <csignal>

namespace zan::util {

void ignore_file_size_signal() noexcept
{
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace zan::util
