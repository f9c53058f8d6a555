#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zan::test {

// A JACK server of this test alone, on the dummy driver (clocked like a card,
// with two capture and two playback ports). This process's JACK clients are
// pointed at it while it lives. Servers of parallel test processes take turns
// under a lock, so test processes never share a server. The server is stopped
// by its process id when the object goes, and killed with this process if
// the test crashes.
class jack_server
{
  public:
    explicit jack_server(int sample_rate = 48000, int period = 256);
    ~jack_server();

    jack_server(const jack_server&) = delete;
    jack_server& operator=(const jack_server&) = delete;

    // True once the server answered a client; false when it failed to start
    // or did not answer in time (the reason is in `problem()`).
    bool ready() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; }
    const std::string& name() const { return name_; }

  private:
    void start(const std::vector<char*>& argv);
    void wait_until_answering();
    void stop();

    std::string name_;
    int lock_fd_ = -1;
    pid_t pid_ = -1;
    std::string problem_;
};

// Removes JACK's metadata store in `folder` when a killed client left it
// unfinished; true when it did. Called by each test server before it starts.
bool clear_broken_metadata_store(const std::filesystem::path& folder);

// Points this process's JACK clients at a server name nobody runs, so a test
// sees no JACK server even while other tests run theirs.
void use_no_jack_server();

} // namespace zan::test
