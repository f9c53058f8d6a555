#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace zan::test {

// Whether a program is found on the PATH.
inline bool have_program(const std::string& name)
{
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Quotes one argument for the shell.
inline std::string shell_quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string{ "'\\''" } : std::string(1, c);
    return quoted + "'";
}

// Runs a command through the shell and returns its standard output.
inline std::string run_and_read(const std::string& command)
{
    std::string out;
    if (auto pipe = ::popen(command.c_str(), "r")) {
        char chunk[512];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
            out.append(chunk, n);
        ::pclose(pipe);
    }
    return out;
}

// A program that runs beside the test, whose standard output is read line by
// line; it is killed and reaped on destruction.
class child_process
{
  public:
    explicit child_process(std::vector<std::string> argv)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            std::vector<char*> args;
            for (auto& a : argv)
                args.push_back(a.data());
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        out_ = fds[0];
    }
    ~child_process()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            ::close(out_);
    }

    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;

    // Sends the signal and reaps the program.
    void signal_and_wait(int signal)
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, signal);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    // Whether the program has ended (it is reaped then).
    bool ended()
    {
        if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_)
            pid_ = -1;
        return pid_ <= 0;
    }

    // The next whole line of output, or none when none came within the time.
    std::optional<std::string> line(std::chrono::milliseconds within)
    {
        auto deadline = std::chrono::steady_clock::now() + within;
        for (;;) {
            auto end = buffer_.find('\n');
            if (end != std::string::npos) {
                auto first = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return first;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
              deadline - std::chrono::steady_clock::now());
            if (out_ < 0 || left.count() <= 0)
                return std::nullopt;
            pollfd p{ out_, POLLIN, 0 };
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            char chunk[512];
            auto n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0)
                return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

} // namespace zan::test
