#include "tests/audio/rtaudio/jack_server.hpp"

#include <rtaudio/RtAudio.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace zan::test {

namespace {

using namespace std::chrono_literals;

// JACK keeps a machine-wide table of at most eight server names and frees
// an entry only when a server of the same name starts after its owner died.
// Test servers take turns under a lock, so they all share one name: a server
// killed with its crashed test leaves an entry the next one takes back,
// where unique names would fill the table for good.
constexpr const char* shared_server_name = "zan_test";
constexpr const char* fork_failed = "could not fork for jackd";

std::string absent_server_name()
{
    static std::atomic<int> counter{ 0 };
    return "zan_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_absent";
}

void point_clients_at(const std::string& name)
{
    ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    // Never let a client start a server of its own behind the test's back.
    ::setenv("JACK_NO_START_SERVER", "1", 1);
}

bool server_answers()
{
    try {
        RtAudio jack{ RtAudio::UNIX_JACK };
        return jack.getDeviceCount() > 0;
    } catch (const RtAudioError&) {
        return false;
    }
}

// Polls `done` until it holds or `limit` has passed; the pause between polls
// only keeps the loop from spinning while an outside process gets ready.
template<typename Done>
bool poll_until(Done done, std::chrono::steady_clock::duration limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

} // namespace

bool clear_broken_metadata_store(const std::filesystem::path& folder)
{
    // Berkeley DB writes a region's header as it creates the file, so an
    // empty first region means its creator was killed right then (a test
    // that kills the application can do it). Every JACK client after it
    // waits half a minute to join that region and gives up, so each
    // window or engine test took minutes; with no store, the next server
    // makes a fresh one.
    std::error_code error;
    auto region = folder / "__db.001";
    if (!std::filesystem::is_regular_file(region, error) ||
        std::filesystem::file_size(region, error) != 0 || error)
        return false;
    std::filesystem::remove_all(folder, error);
    return !error;
}

jack_server::jack_server(int sample_rate, int period)
  : name_{ shared_server_name }
{
    // Two JACK servers running side by side on one machine disturb each
    // other's clients (now and then a client sees no ports), so test
    // processes take turns; the lock goes with the process if it dies.
    lock_fd_ = ::open("/tmp/zan-test-jack.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock_fd_ < 0 || ::flock(lock_fd_, LOCK_EX) != 0) {
        problem_ = "could not take the JACK test lock";
        return;
    }
    clear_broken_metadata_store("/dev/shm/jack_db-" + std::to_string(::getuid()));
    point_clients_at(name_);
    auto rate = std::to_string(sample_rate);
    auto frames = std::to_string(period);
    std::vector<std::string> args{ "jackd", "-n", name_, "--no-realtime", "-d", "dummy",
                                   "-r",    rate, "-p",  frames };
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // A server a crashed test left behind holds the shared name until it has
    // gone, which can take a moment after its lock was freed: try again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(500ms);
        problem_.clear();
        start(argv);
        if (pid_ > 0 || problem_ == fork_failed)
            return;
    }
}

void jack_server::start(const std::vector<char*>& argv)
{
    auto parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls from here on.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        ::execvp("jackd", argv.data());
        ::_exit(127);
    }
    if (pid_ < 0) {
        problem_ = fork_failed;
        return;
    }
    wait_until_answering();
}

jack_server::~jack_server()
{
    stop();
    use_no_jack_server();
    if (lock_fd_ >= 0)
        ::close(lock_fd_);
}

void jack_server::wait_until_answering()
{
    bool exited = false;
    auto answered = poll_until(
      [&] {
          int status = 0;
          exited = ::waitpid(pid_, &status, WNOHANG) == pid_;
          return exited || server_answers();
      },
      2min);
    if (exited) {
        pid_ = -1;
        problem_ = "jackd exited before it answered (is jackd installed?)";
    } else if (!answered) {
        problem_ = "jackd did not answer within 2 minutes";
    }
}

void jack_server::stop()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    auto gone = poll_until([&] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; }, 10s);
    if (!gone) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

void use_no_jack_server()
{
    point_clients_at(absent_server_name());
}

} // namespace zan::test
