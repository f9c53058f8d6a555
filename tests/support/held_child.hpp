#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace zan::test {

// Runs `work` in a forked child, handing it `hold`: the child stops there for
// good once it has told the parent, which the constructor waits for. For
// what a process killed at that point leaves behind: `kill` ends it.
class held_child
{
  public:
    explicit held_child(std::function<void(std::function<void()> const& hold)> const& work)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            work([fd = fds[1]] {
                char const c = 'x';
                if (::write(fd, &c, 1) != 1)
                    ::_exit(2);
                for (;;)
                    ::pause();
            });
            ::_exit(3); // never held
        }
        ::close(fds[1]);
        char c = 0;
        held_ = pid_ > 0 && ::read(fds[0], &c, 1) == 1;
        ::close(fds[0]);
    }
    ~held_child() { kill(); }
    held_child(held_child const&) = delete;
    held_child& operator=(held_child const&) = delete;

    // Whether the child reached its hold.
    bool held() const { return held_; }

    // Kills the child and reaps it.
    void kill()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    bool held_ = false;
};

} // namespace zan::test
