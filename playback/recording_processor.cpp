#include "playback/recording_processor.hpp"

#include "lib/flux/commit.hpp"
#include "model/document/document_io.hpp"
#include "util/log.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <limits>
#include <system_error>

namespace zan::playback {

namespace fs = std::filesystem;

namespace {

using recorder_ptr = std::shared_ptr<recording_processor_state>;
using audio::communicator;

// Gaps a ring remembers; while they are all taken the ring drops on as one.
constexpr std::size_t gap_capacity = 256;

void set_unsaved_count(recording_processor_state& s,
                       recorder_ptr const& shared,
                       communicator::user_context user,
                       std::int32_t count)
{
    s.unsaved_recordings_count = count;
    logging::trace("setting rt_unsaved_recordings_count to {}", count);
    user.send_rt([shared, count] { shared->rt_unsaved_recordings_count = count; });
}

// The folder exists afterwards, or the error says why not.
std::error_code make_folder(std::string const& dir)
{
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!ec && !fs::is_directory(dir, ec) && !ec)
        ec = std::make_error_code(std::errc::not_a_directory);
    return ec;
}

void log_folder_error(std::string const& dir, std::string const& error)
{
    logging::error(
      "can't start recording, failed to create the 'recordings' directory at {}: {}", dir, error);
}

// The take's folder: beside the document, else (no document, or no folder
// there) the temporary one, which saving the document collects; empty when
// neither can be made.
std::string choose_recordings_dir(std::string const& document_path)
{
    if (!document_path.empty()) {
        auto const dir = (fs::path{ document_path }.parent_path() / "recordings").string();
        auto const ec = make_folder(dir);
        if (!ec)
            return dir;
        log_folder_error(dir, ec.message());
    }
    std::string temporary;
    try {
        temporary = model::get_temporary_recordings_path();
    } catch (std::exception const& e) {
        log_folder_error("the temporary folder", e.what());
        return {};
    }
    auto const ec = make_folder(temporary);
    if (!ec)
        return temporary;
    log_folder_error(temporary, ec.message());
    return {};
}

// User thread: the take `take` begins (ending the open one first).
void start_take(recorder_ptr const& shared, communicator::user_context user, std::uint64_t take)
{
    auto& s = *shared;
    if (s.unsaved_recordings_count != 0)
        finalize_recording(shared, user);
    s.take = take;
    s.channel_samples.assign(s.rings.size(), persist::vector<float>{});
    s.silence = {};
    s.track_regions.clear();
    for (auto& ring : s.rings)
        ring.lost = 0;
    s.recordings_dir = choose_recordings_dir(s.document_path.get());
    s.pairs_with_regions.clear();
    s.files.clear();
    // Names given out stay taken: an earlier take's file may not be written
    // yet, and the file system would not know it.
    s.pair_of_audio.clear();
    s.streams.clear();
    s.streamed_length = 0;
    set_unsaved_count(s, shared, user, s.unsaved_recordings_count + 1);
}

// User thread: brings `out` to the capture frame `end`, `begin` being the
// take's first frame, from the ring where it holds those frames and with
// zeros where they were lost.
void fill_channel(input_ring& ring,
                  persist::vector<float>& out,
                  std::int64_t begin,
                  std::int64_t end)
{
    std::array<float, 256> popped;
    auto pos = begin + static_cast<std::int64_t>(out.size());
    auto pad = [&](std::int64_t n) {
        for (std::int64_t i = 0; i < n; ++i)
            out = std::move(out).push_back(0.0f);
        ring.lost += n;
        pos += n;
    };
    while (pos < end) {
        // Read before the gaps: a gap is queued before the samples after it.
        auto const available = static_cast<std::int64_t>(ring.samples.read_available());
        auto before_gap = std::numeric_limits<std::int64_t>::max();
        if (ring.gaps.read_available() > 0) {
            auto const gap = ring.gaps.front();
            if (gap.start <= ring.next_frame) {
                ring.next_frame = std::max(ring.next_frame, gap.start + gap.frames);
                ring.gaps.pop();
                continue;
            }
            before_gap = gap.start - ring.next_frame;
        }
        if (ring.next_frame > pos) {
            pad(std::min(ring.next_frame, end) - pos);
            continue;
        }
        if (available == 0) {
            // The frames up to `end` are being dropped now; their gap is not
            // queued yet, and the ring's next frame stays where it was.
            pad(end - pos);
            break;
        }
        auto const chunk_size = static_cast<std::int64_t>(popped.size());
        if (ring.next_frame < pos) {
            // Samples of chunks that never arrived, or of an earlier take.
            auto const n = std::min({ available, pos - ring.next_frame, before_gap, chunk_size });
            ring.next_frame += static_cast<std::int64_t>(ring.samples.pop(popped.data(), n));
            continue;
        }
        auto const n = std::min({ available, end - pos, before_gap, chunk_size });
        auto const got = static_cast<std::int64_t>(ring.samples.pop(popped.data(), n));
        for (std::int64_t i = 0; i < got; ++i)
            out = std::move(out).push_back(popped[i]);
        ring.next_frame += got;
        pos += got;
    }
}

} // namespace

void take_chunk(std::shared_ptr<recording_processor_state> const& shared,
                audio::communicator::user_context user,
                recorded_chunk const& c)
{
    auto& s = *shared;
    // A take whose start closure was lost begins with its first chunk.
    if (c.take != s.take || s.unsaved_recordings_count == 0) {
        if (c.take < s.take || c.take == s.finalized_take)
            return;
        start_take(shared, user, c.take);
    }
    auto const channels = std::min({ c.rings, s.rings.size(), s.channel_samples.size() });
    for (std::size_t i = 0; i < channels; ++i)
        fill_channel(s.rings[i], s.channel_samples[i], c.begin, c.end);
    auto const length = c.end - c.begin;
    while (static_cast<std::int64_t>(s.silence.size()) < length)
        s.silence = std::move(s.silence).push_back(0.0f);
    handle_chunk(s, c.contiguous, c.frames, c.start);
    // A take reaches its file at least once a second while it grows.
    if (length - s.streamed_length >= std::max(s.settings.sample_rate, 1)) {
        stream_take(s, user);
        s.streamed_length = length;
    }
}

namespace {

// Real-time thread.
void ensure_finalize_recordings(recorder_ptr const& state, communicator::rt_context rt)
{
    if (state->rt_unsaved_recordings_count != 0)
        rt.send_user([state](communicator::user_context user) { finalize_recording(state, user); });
}

// Real-time thread: the playhead stopped walking or recording was stopped.
void end_take(recorder_ptr const& state, communicator::rt_context rt)
{
    ensure_finalize_recordings(state, rt);
    if (state->rt_take_running) {
        state->rt_take_running = false;
        // Resuming while recording stays requested starts a new take.
        if (state->rt_recording)
            state->rt_start_pending = true;
    }
}

// Real-time thread: queues one stretch of every input channel.
void record_chunk(recorder_ptr const& state,
                  audio::context const& ctx,
                  playhead_step_t const& stretch,
                  bool contiguous)
{
    auto& s = *state;
    auto const n = static_cast<std::size_t>(stretch.frames.value);
    auto const at = s.rt_captured;
    auto index = 0;
    for (auto& ring : s.rings) {
        auto const ch = index++;
        auto& gap = ring.rt_gap;
        if (ring.samples.write_available() < n ||
            (gap.frames > 0 && ring.gaps.write_available() == 0)) {
            if (gap.frames == 0)
                gap.start = at;
            gap.frames += stretch.frames;
            continue;
        }
        if (gap.frames > 0) {
            ring.gaps.push(gap);
            gap = {};
        }
        if (ctx.inputs && ch < ctx.in_channels && ctx.inputs[ch])
            ring.samples.push(ctx.inputs[ch] + stretch.offset, n);
        else
            for (std::size_t i = 0; i < n; ++i)
                ring.samples.push(0.0f);
    }
    s.rt_captured += stretch.frames;
    ctx.rt.send_user([state,
                      c = recorded_chunk{ s.rt_take,
                                          stretch.start,
                                          s.rings.size(),
                                          stretch.frames,
                                          contiguous,
                                          s.rt_take_begin,
                                          s.rt_captured }](communicator::user_context user) {
        take_chunk(state, user, c);
    });
}

} // namespace

void prepare(std::shared_ptr<recording_processor_state> const& state, audio::settings const& s)
{
    state->settings = s;
    state->rings.clear();
    state->rt_captured = 0;
    state->rt_take_begin = 0;
    // The stream is stopped here; a take it cut off ends, and goes on as a
    // new one when recording is still requested.
    if (state->rt_take_running) {
        state->rt_take_running = false;
        state->rt_start_pending = state->rt_recording;
    }
    auto const capacity =
      static_cast<std::size_t>(std::max<std::int64_t>(s.buffer_size, 1) * ring_blocks);
    for (int i = 0; i < s.in_channels; ++i)
        state->rings.emplace_back(capacity, gap_capacity);
}

bool process(std::shared_ptr<recording_processor_state> const& state, audio::context const& ctx)
{
    if (!state->rt_recording) {
        end_take(state, ctx.rt);
        return false;
    }
    if (ctx.frames <= 0 || !state->playhead)
        return false;
    return step(*state->playhead, ctx, [&](playhead_step_t stretch) {
        if (stretch.kind == step_kind::idle) {
            end_take(state, ctx.rt);
            return true;
        }
        auto const contiguous =
          stretch.kind == step_kind::continued || stretch.kind == step_kind::started;
        auto& s = *state;
        if (s.rt_start_pending) {
            s.rt_start_pending = false;
            s.rt_take_running = true;
            s.rt_take_begin = s.rt_captured;
            auto const take = ++s.rt_take;
            ctx.rt.send_user([state, take](communicator::user_context user) {
                if (take > state->take || state->unsaved_recordings_count == 0)
                    start_take(state, user, take);
            });
        }
        if (s.rt_take_running)
            record_chunk(state, ctx, stretch, contiguous);
        return true;
    });
}

persist::array<model::recording_region> compensate_latency(
  persist::array<model::recording_region> const& regions,
  double latency_millis)
{
    auto out = regions.transient();
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto r = out[i];
        r.offset += latency_millis / 1000.0;
        out.set(i, r);
    }
    return std::move(out).persistent();
}

double recording_latency_millis(audio::settings const& s, model::recording_settings const& r)
{
    auto const rate = static_cast<double>(s.sample_rate);
    auto const latency = 1000.0 * static_cast<double>(s.buffer_size.value) / rate +
                         1000.0 * static_cast<double>(s.system_latency.value) / rate +
                         r.user_latency_millis;
    return std::max(0.0, latency);
}

void finalize_recording(std::shared_ptr<recording_processor_state> const& state,
                        audio::communicator::user_context user)
{
    auto& s = *state;
    if (s.unsaved_recordings_count == 0) {
        logging::trace("finalize_recording: nothing to finalize");
        return;
    }
    handle_chunk(s, false, 0, 0.0);
    write_or_forget_files(s, user);
    for (std::size_t i = 0; i < s.rings.size() && i < s.channel_samples.size(); ++i)
        if (s.rings[i].lost > 0)
            logging::error("recording lost {} samples of input channel {}", s.rings[i].lost, i + 1);
    s.track_regions.clear();
    s.regions_cursor.set({});
    s.finalized_take = s.take;
    set_unsaved_count(s, state, user, s.unsaved_recordings_count - 1);
}

recording_processor::recording_processor(audio::engine& e,
                                         playhead_processor const& playhead,
                                         recorder_context context,
                                         flux::reader<model::arrangement> arrangement,
                                         flux::reader<persist::set<model::track_id>> armed_tracks,
                                         flux::reader<std::string> document_path,
                                         flux::reader<model::recording_settings> recording_settings,
                                         util::seed_source seed)
  : processor{ e }
{
    auto& s = *state();
    s.arrangement = std::move(arrangement);
    s.armed_tracks = std::move(armed_tracks);
    s.document_path = std::move(document_path);
    s.recording_settings = std::move(recording_settings);
    s.context = std::move(context);
    s.random.randomized(seed);
    s.regions_cursor = regions;
    s.playhead = playhead.state();
}

void recording_processor::record()
{
    recording.set(true);
    user().send_rt([s = state()] {
        s->rt_recording = true;
        s->rt_start_pending = true;
    });
}

void recording_processor::stop_recording()
{
    recording.set(false);
    auto const stop = ++state()->stops_asked;
    user().send_rt([s = state(), stop](communicator::rt_context rt) {
        s->rt_recording = false;
        // Behind every take start and chunk sent before: once it arrives, no
        // take of this recording can still begin.
        rt.send_user([s, stop] { s->stops_answered = std::max(s->stops_answered, stop); });
    });
}

void recording_processor::finish_without_stream()
{
    auto& s = *state();
    if (recording.latest())
        recording.set(false);
    s.stops_answered = s.stops_asked;
    if (s.unsaved_recordings_count != 0)
        finalize_recording(state(), user());
}

bool recording_processor::take_unfinished() const
{
    auto const& s = *state();
    return recording.latest() || s.stops_answered != s.stops_asked ||
           s.unsaved_recordings_count != 0;
}

void recording_processor::commit()
{
    flux::commit(recording, regions);
}

} // namespace zan::playback
