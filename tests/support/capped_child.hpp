#pragma once

#include "tests/support/sanitized.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>

namespace zan::test {

// Whether a child's address space can be capped: the sanitizers map
// terabytes of shadow memory up front.
inline constexpr bool address_space_can_be_capped = !sanitized;

// How a capped child ended: `text` is "ok: " and what the work returned, or
// "error: " and what it threw; empty when the child was killed (by the time
// limit, or by a crash) before it could say.
struct capped_outcome
{
    int signal = 0;
    std::string text;
};

// Runs `work` in a forked child that may map `room` bytes beyond what the
// process holds at the fork and is killed after `seconds`. For inputs made to
// exhaust the machine: a runaway ends the child, not the test run.
inline capped_outcome run_capped(std::function<std::string()> const& work,
                                 std::size_t room,
                                 unsigned seconds)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return { -1, "no pipe" };
    auto const child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return { -1, "no fork" };
    }
    if (child == 0) {
        ::close(fds[0]);
        long pages = 0;
        if (auto* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        auto const held = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
        rlimit cap{ held + room, held + room };
        ::setrlimit(RLIMIT_AS, &cap);
        ::alarm(seconds);
        std::string text;
        try {
            text = "ok: " + work();
        } catch (std::exception const& e) {
            text = std::string{ "error: " } + e.what();
        }
        for (std::size_t done = 0; done < text.size();) {
            auto const n = ::write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    capped_outcome outcome;
    char chunk[512];
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;)
        outcome.text.append(chunk, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status))
        outcome.signal = WTERMSIG(status);
    return outcome;
}

} // namespace zan::test
