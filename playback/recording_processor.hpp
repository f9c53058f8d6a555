#pragma once

#include "audio/frames.hpp"
#include "audio/processor.hpp"
#include "lib/flux/context.hpp"
#include "lib/flux/cursor.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux/state.hpp"
#include "lib/persist/array.hpp"
#include "lib/persist/set.hpp"
#include "lib/persist/vector.hpp"
#include "model/app/history.hpp"
#include "model/app_state/audio_cache.hpp"
#include "model/app_state/messenger.hpp"
#include "model/app_state/recording_settings.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/edit/recorded_regions.hpp"
#include "playback/playhead_processor.hpp"
#include "playback/recording_stream.hpp"
#include "util/random_engine.hpp"

#include <boost/lockfree/spsc_queue.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zan::playback {

// The left and right device input channel a track records from; a side is
// absent when the track does not name it or the device lacks it.
using input_pair = std::pair<std::optional<int>, std::optional<int>>;

struct input_pair_hash
{
    std::size_t operator()(input_pair const& p) const noexcept
    {
        auto side = [](std::optional<int> c) { return c ? static_cast<std::size_t>(*c) + 1 : 0; };
        return side(p.first) * 1000003u ^ side(p.second);
    }
};

// The take's audio file of one input pair; `path` is empty when none could be
// named, `audio_id` nil until the pair first records.
struct file_info
{
    model::audio_file_id audio_id;
    std::string path;
};

// What the recorder dispatches: the recorded regions, the audio cache's
// growing and final buffers, the new place of a take that could not be
// written where its regions say, and the errors the user must see.
using recorder_context = flux::context<flux::actions<model::add_recorded_regions_action,
                                                     model::audio_cache_action,
                                                     model::relink_recorded_audio_action,
                                                     model::message>>;

// Capture frames of one input channel that never reached its ring (the ring
// was full), counted from the processor's first captured frame.
struct ring_gap
{
    std::int64_t start = 0;
    std::int64_t frames = 0;
};

// One device input channel on its way from the real-time thread to the user
// thread. The samples are the channel's captured frames in order, less the
// gaps; a gap is queued before the samples that follow it, so a reader that
// sees a sample also sees every gap before it.
struct input_ring
{
    input_ring(std::size_t capacity, std::size_t gap_capacity)
      : samples{ capacity }
      , gaps{ gap_capacity }
    {
    }

    boost::lockfree::spsc_queue<float> samples;
    boost::lockfree::spsc_queue<ring_gap> gaps;
    // Real-time thread: the gap still being dropped (frames 0 when none).
    ring_gap rt_gap;
    // User thread: the capture frame of the next sample in `samples`.
    std::int64_t next_frame = 0;
    // User thread: frames of the current take filled with zeros.
    std::int64_t lost = 0;
};

struct recording_processor_state
{
    // User thread.
    flux::reader<model::arrangement> arrangement;
    flux::reader<persist::set<model::track_id>> armed_tracks;
    flux::reader<std::string> document_path;
    flux::reader<model::recording_settings> recording_settings;
    // User and async threads.
    recorder_context context;
    util::random_engine random;
    // Written by prepare, read on the user thread.
    audio::settings settings;
    // User thread: the current take.
    std::vector<persist::vector<float>> channel_samples;
    persist::vector<float> silence;
    std::int32_t unsaved_recordings_count = 0;
    std::unordered_map<model::track_id, persist::array<model::recording_region>> track_regions;
    flux::cursor<persist::array<model::recording_region>> regions_cursor;
    std::string recordings_dir;
    std::unordered_set<input_pair, input_pair_hash> pairs_with_regions;
    std::unordered_map<input_pair, file_info, input_pair_hash> files;
    std::unordered_set<std::string> used_paths;
    std::unordered_map<model::audio_file_id, input_pair> pair_of_audio;
    // User thread: the files of the take's pairs as the async thread writes
    // them while recording, and the take's length at their last write.
    std::unordered_map<input_pair, std::shared_ptr<take_stream>, input_pair_hash> streams;
    std::int64_t streamed_length = 0;
    // User thread: the number of the take the buffers belong to, and of the
    // last one finalised (a chunk of it arriving later is stale).
    std::uint64_t take = 0;
    std::optional<std::uint64_t> finalized_take;
    // User thread: stops asked of the real-time thread, and the last one it
    // answered. Whatever it sent before its answer has arrived by then.
    std::uint64_t stops_asked = 0;
    std::uint64_t stops_answered = 0;
    // User thread: the last regions handed over to the document, complete
    // once the store has reduced them.
    flux::future handed_over;

    // Real-time thread.
    bool rt_recording = false;
    bool rt_start_pending = false;
    std::shared_ptr<playhead_processor_state const> playhead;
    std::int32_t rt_unsaved_recordings_count = 0;
    // The last take started, whether it still runs, the frames captured in
    // all takes so far and where the running take began among them.
    std::uint64_t rt_take = 0;
    bool rt_take_running = false;
    std::int64_t rt_captured = 0;
    std::int64_t rt_take_begin = 0;

    // The real-time thread pushes, the user thread pops.
    std::deque<input_ring> rings;
};

// Blocks of the device's buffer size each ring holds.
inline constexpr std::int64_t ring_blocks = 256;

void prepare(std::shared_ptr<recording_processor_state> const& state, audio::settings const& s);
// Real-time thread.
bool process(std::shared_ptr<recording_processor_state> const& state, audio::context const& ctx);

// The regions with every offset moved later by the latency.
persist::array<model::recording_region> compensate_latency(
  persist::array<model::recording_region> const& regions,
  double latency_millis);

// The recording latency of the device settings and the user's setting, in
// milliseconds, never below 0.
double recording_latency_millis(audio::settings const& s, model::recording_settings const& r);

// One playhead stretch of a take as the real-time thread captured it.
struct recorded_chunk
{
    std::uint64_t take = 0;
    double start = 0.0;
    std::size_t rings = 0;
    audio::frames_t frames = 0;
    bool contiguous = false;
    // Capture frames of the take's first frame and just after this chunk.
    std::int64_t begin = 0;
    std::int64_t end = 0;
};

// User thread: the work of a chunk closure. Takes the chunk's frames from the
// rings (zeros for what was lost), starting the chunk's take when its start
// never arrived, then does the take's bookkeeping.
void take_chunk(std::shared_ptr<recording_processor_state> const& state,
                audio::communicator::user_context user,
                recorded_chunk const& chunk);

// User thread: the bookkeeping of one chunk of the current take (frames 0
// with contiguous false flushes every region in progress).
void handle_chunk(recording_processor_state& state,
                  bool contiguous,
                  audio::frames_t frames,
                  double start);

// User thread: queues on the async thread the write of what the take's pairs
// recorded since their files were last written.
void stream_take(recording_processor_state& state, audio::communicator::user_context user);

// User thread: queues the file write of every input pair of the take that
// produced regions, and drops the cached audio of the others.
void write_or_forget_files(recording_processor_state& state,
                           audio::communicator::user_context user);

// User thread: ends the current take, queueing the file writes of the input
// pairs that produced regions on the async thread.
void finalize_recording(std::shared_ptr<recording_processor_state> const& state,
                        audio::communicator::user_context user);

// Records the armed tracks' inputs while recording is requested and the
// playhead plays. User thread.
class recording_processor : public audio::processor<recording_processor_state, audio::committer>
{
  public:
    recording_processor(audio::engine& e,
                        playhead_processor const& playhead,
                        recorder_context context,
                        flux::reader<model::arrangement> arrangement,
                        flux::reader<persist::set<model::track_id>> armed_tracks,
                        flux::reader<std::string> document_path,
                        flux::reader<model::recording_settings> recording_settings,
                        util::seed_source seed = util::random_seed);

    void record();
    void stop_recording();
    // Whether a take may still be on its way to the document: recording is
    // requested, the real-time thread has not answered the last stop yet, or
    // a take it started is not finalised. Once false after a stop, the take's
    // regions have been dispatched. Only a running stream moves it on.
    bool take_unfinished() const;
    // With the stream gone nothing answers a stop nor hands a take over: the
    // user side ends the recording and finalises what it holds itself, once
    // what the stream sent before has arrived.
    void finish_without_stream();
    // Whether the regions handed over so far are in the store's document.
    bool take_in_document() const { return state()->handed_over.ready(); }

    flux::reader<persist::array<model::recording_region>> recording_regions() const
    {
        return regions;
    }

    void commit() override;

    flux::state<bool> recording{ false };
    flux::state<persist::array<model::recording_region>> regions;
};

} // namespace zan::playback
