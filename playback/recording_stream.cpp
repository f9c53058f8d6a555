/*
 * Writes a growing take to disk piece by piece. Each append is handed the whole take so far, and
 * the count of frames already written tells it where to resume. Closing, discarding or a failure
 * ends the stream for good, so appends still queued behind them do nothing.
 */
#include "playback/recording_stream.hpp"

#include "util/log.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace zan::playback {

take_stream::take_stream(std::string path)
  : path_{ std::move(path) }
{
}

take_stream::~take_stream()
{
    close();
}

void take_stream::append(persist::vector<float> const& left,
                         persist::vector<float> const& right,
                         bool mono,
                         int sample_rate)
{
    if (ended_)
        return;
    int const channels = mono ? 1 : 2;
    if (!file_) {
        SF_INFO info{};
        info.samplerate = sample_rate;
        info.channels = channels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        file_ = sf_open(path_.c_str(), SFM_WRITE, &info);
        if (!file_) {
            logging::error(
              "could not write recording {} while recording: {}", path_, sf_strerror(nullptr));
            ended_ = true;
            return;
        }
    }
    // The shorter channel sets the limit, so that neither side is read past its end.
    auto const frames =
      static_cast<std::int64_t>(mono ? left.size() : std::min(left.size(), right.size()));
    constexpr std::int64_t block = 4096;
    std::vector<float> interleaved(static_cast<std::size_t>(block * channels));
    // With 10000 frames and none written, the blocks are 4096, 4096 and 1808 frames.
    while (written_ < frames) {
        auto const n = std::min(block, frames - written_);
        for (std::int64_t i = 0; i < n; ++i) {
            auto const at = static_cast<std::size_t>(written_ + i);
            interleaved[static_cast<std::size_t>(i * channels)] = left[at];
            if (!mono)
                interleaved[static_cast<std::size_t>(i * channels + 1)] = right[at];
        }
        if (sf_writef_float(file_, interleaved.data(), n) != n) {
            logging::error(
              "could not write recording {} while recording: {}", path_, sf_strerror(file_));
            // The frames of earlier blocks stay counted, so discard still knows there is a file to
            // remove.
            close();
            return;
        }
        written_ += n;
    }
    // What a crash leaves must say how long it is.
    sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
}

void take_stream::close()
{
    ended_ = true;
    if (file_) {
        sf_close(file_);
        file_ = nullptr;
    }
}

void take_stream::discard()
{
    // Asked before close, which clears the handle. A stream that never opened its file leaves the
    // path alone.
    auto const had_file = file_ != nullptr || written_ > 0;
    close();
    if (!had_file)
        return;
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

} // namespace zan::playback
