#pragma once

#include "lib/persist/vector.hpp"

#include <sndfile.h>

#include <cstdint>
#include <string>

namespace zan::playback {

// A take's WAV file, written while the take grows so that a process that
// dies mid-take leaves all but its last second on disk: 16-bit PCM, the
// header brought up to date after every append. The write at the end of the
// take replaces the file with the whole take. Async thread only, but for
// construction.
class take_stream
{
  public:
    explicit take_stream(std::string path);
    ~take_stream();
    take_stream(take_stream const&) = delete;
    take_stream& operator=(take_stream const&) = delete;

    // Appends the frames the channels hold beyond those written, one channel
    // when `mono`. The first append creates the file; a failure is logged
    // once and ends the stream.
    void append(persist::vector<float> const& left,
                persist::vector<float> const& right,
                bool mono,
                int sample_rate);
    // No more appends: the take's final file follows.
    void close();
    // Ends the stream and removes its file: the take's audio was dropped.
    void discard();

    std::int64_t written() const { return written_; }

  private:
    std::string path_;
    SNDFILE* file_ = nullptr;
    bool ended_ = false;
    std::int64_t written_ = 0;
};

} // namespace zan::playback
