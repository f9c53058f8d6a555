#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <string>

namespace zan::test {

inline std::string const no_unprivileged_user = "cannot run as an unprivileged user";

// What `work` threw ("no error" when nothing), run in a forked child that
// drops to the user nobody first when the tests run as the super-user, whom
// file permissions do not bind.
inline std::string said_as_nobody(std::function<void()> const& work)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return "no pipe";
    auto const child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return "no fork";
    }
    if (child == 0) {
        ::close(fds[0]);
        std::string said = "no error";
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            said = no_unprivileged_user;
        else {
            try {
                work();
            } catch (std::exception const& e) {
                said = e.what();
            }
        }
        auto const written = ::write(fds[1], said.data(), said.size());
        ::_exit(written == static_cast<ssize_t>(said.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string said;
    char chunk[512];
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;)
        said.append(chunk, static_cast<std::size_t>(n));
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
    return said;
}

} // namespace zan::test
