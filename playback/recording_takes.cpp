/*
 * Turns the samples of a take into regions and audio files. Once a chunk's samples are in the
 * channel buffers, handle_chunk grows or opens a region for each armed track that records,
 * publishes those in progress through the cursor and dispatches the finished ones. Tracks with the
 * same input pair share one audio id and one file, named when the pair first records. While the
 * take grows, stream_take queues its new frames for the disk. At the end write_or_forget_files
 * queues the whole file or drops the audio, relying on a last flushing handle_chunk to know which
 * pairs produced regions.
 */
#include "playback/recording_processor.hpp"

#include "audio/recording_buffer.hpp"
#include "model/app/save_audio_to_file.hpp"
#include "util/log.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

namespace zan::playback {

namespace fs = std::filesystem;

namespace {

using region_array = persist::array<model::recording_region>;
using region_key = std::pair<model::audio_file_id, model::track_id>;
using region_map = std::map<region_key, region_array>;

// A track without exactly two inputs gets a pair with both sides absent, which records nothing. On
// a device with 2 channels, inputs 0 and 5 give channel 0 on the left and no right side.
input_pair input_pair_of(model::track const& track, std::size_t channels)
{
    if (track.audio_inputs.size() != 2)
        return {};
    auto side = [&](std::int32_t c) -> std::optional<int> {
        if (c >= 0 && static_cast<std::size_t>(c) < channels)
            return c;
        return std::nullopt;
    };
    return { side(track.audio_inputs[0]), side(track.audio_inputs[1]) };
}

bool records(input_pair const& p)
{
    // Tests whether a side is present, not its value: channel 0 counts as an input.
    return p.first || p.second;
}

// An absent side reads as silence, which take_chunk grows to the take's length before the
// bookkeeping, so both sides of a buffer are equally long.
persist::vector<float> const& side_samples(recording_processor_state const& s,
                                           std::optional<int> side)
{
    if (side && static_cast<std::size_t>(*side) < s.channel_samples.size())
        return s.channel_samples[static_cast<std::size_t>(*side)];
    return s.silence;
}

audio::recording_stereo_buffer recording_buffer_of(recording_processor_state const& s,
                                                   input_pair const& p)
{
    auto const rate = s.settings.sample_rate;
    return { { side_samples(s, p.first), rate }, { side_samples(s, p.second), rate } };
}

// Bytes outside A to Z stay as they are, so the multi-byte characters of a UTF-8 path survive.
std::string lower_ascii(std::string text)
{
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The result must be a single path component: a slash in a track name would otherwise point into
// another folder.
std::string clean_base_name(std::string name)
{
    if (name == "." || name == "..")
        name = "__";
    std::replace(name.begin(), name.end(), '/', '_');
    std::replace(name.begin(), name.end(), ':', '_');
    return name;
}

std::string join_path(std::string const& dir, std::string const& file)
{
    if (!dir.empty() && dir.back() == '/')
        return dir + file;
    return dir + "/" + file;
}

// The first free file name of the base name in the take's folder; empty when
// the file system cannot tell.
std::string free_path(recording_processor_state& s, std::string const& base)
{
    // For the base name Bass this tries Bass.wav, then Bass_2.wav, then Bass_3.wav. Names given
    // out are compared in lower case, because on a file system that ignores case Bass.wav and
    // bass.wav are the same file.
    for (int k = 0;; ++k) {
        auto const file = k == 0 ? base + ".wav" : fmt::format("{}_{}.wav", base, k + 1);
        auto const path = join_path(s.recordings_dir, file);
        auto const lowered = lower_ascii(path);
        if (s.used_paths.count(lowered))
            continue;
        std::error_code ec;
        // The link itself is looked at, not its target, so a dangling link also counts as a taken
        // name.
        auto const status = fs::symlink_status(path, ec);
        // The status decides, not the error code: a file that does not exist is a known status,
        // and is the answer hoped for here.
        if (!fs::status_known(status)) {
            logging::error("can't start recording, failed to check existence of a file {}: {}",
                           path,
                           ec.message());
            return {};
        }
        if (fs::exists(status))
            continue;
        s.used_paths.insert(lowered);
        return path;
    }
}

// The names of the armed tracks recording from each pair, in track order.
std::unordered_map<input_pair, std::string, input_pair_hash> pair_names(
  model::arrangement const& a,
  persist::set<model::track_id> const& armed,
  std::size_t channels)
{
    std::unordered_map<input_pair, std::string, input_pair_hash> names;
    for (auto const& id : a.track_order) {
        auto const* t = a.tracks.find(id);
        if (!t || !armed.count(id))
            continue;
        // Pairs that record nothing get a name too; nobody asks for it.
        auto [at, fresh] = names.try_emplace(input_pair_of(*t, channels), t->name);
        // Tracks Bass and Keys on the same pair give the name Bass+Keys.
        if (!fresh)
            at->second += "+" + t->name.str();
    }
    return names;
}

void name_pair(recording_processor_state& s,
               input_pair const& p,
               file_info& info,
               std::unordered_map<input_pair, std::string, input_pair_hash> const& names)
{
    // The id is set even when no path can be found. handle_chunk names a pair only while its id is
    // nil, so the error is shown once per pair and take, not with every chunk.
    info.audio_id = model::audio_file_id::generate(s.random);
    s.pair_of_audio[info.audio_id] = p;
    auto const found = names.find(p);
    auto const base = clean_base_name(found == names.end() ? std::string{} : found->second);
    if (!s.recordings_dir.empty())
        info.path = free_path(s, base);
    if (info.path.empty()) {
        // Regions of a take without a file would point at nothing: they are
        // not handed over, and the user learns at once.
        auto text = fmt::format("can't record {}: no file could be made for the recording", base);
        logging::error("{}", text);
        s.context.dispatch(model::error_message(std::move(text)));
    }
}

// Async thread: writes the take at `path`; empty, or the logged error.
std::string write_take_at(audio::stereo_buffer const& buffer, std::string const& path)
{
    try {
        model::save_audio_to_file(buffer, model::local_file_path{ path });
        return {};
    } catch (std::exception const& e) {
        auto text = fmt::format("failed to write recording {}: {}", path, e.what());
        logging::error("{}", text);
        return text;
    }
}

// Keyed by audio id and track, so tracks sharing a file still hand over their regions separately.
void append_regions(region_map& m, region_array const& regions, model::track_id track)
{
    for (auto const& r : regions) {
        auto& to = m[{ r.audio_id, track }];
        to = to.push_back(r);
    }
}

} // namespace

void handle_chunk(recording_processor_state& s,
                  bool contiguous,
                  audio::frames_t frames,
                  double start)
{
    auto const channels = s.rings.size();
    auto const rate = static_cast<double>(s.settings.sample_rate);
    auto const& armed = s.armed_tracks.get();
    auto const& a = s.arrangement.get();
    region_map finished;
    region_map current;
    std::optional<std::unordered_map<input_pair, std::string, input_pair_hash>> names;

    // An entry of track_regions holds at most one region, the one in progress. Its offset is kept
    // without latency; the compensation further down works on copies, as it would otherwise add up
    // with every chunk.
    for (auto const& id : armed) {
        auto const* track = a.tracks.find(id);
        if (!track)
            continue;
        auto& entry = s.track_regions[id];
        auto const p = input_pair_of(*track, channels);
        if (frames > 0 && records(p)) {
            auto& info = s.files[p];
            if (info.audio_id.is_nil()) {
                // Built at most once per call, and only when a pair needs a name.
                if (!names)
                    names = pair_names(a, armed, channels);
                name_pair(s, p, info, *names);
            }
            auto buffer = recording_buffer_of(s, p);
            // The buffer already includes this chunk. At 48000 Hz, with 96000 samples held and a
            // chunk of 480, length is 2.0 and seconds 0.01, so a new region starts at offset 1.99
            // in the file.
            auto const length = static_cast<double>(buffer.left.samples.size()) / rate;
            auto const seconds = static_cast<double>(frames.value) / rate;
            // The audio id differs when the track's inputs were changed during the take; the
            // region then ends and a new one begins in the other file.
            if (contiguous && !entry.empty() && entry.back().audio_id == info.audio_id) {
                auto last = entry.back();
                // Derived from the total rather than summed, so rounding does not build up. After
                // another 480 samples the region above has length 2.01 - 1.99 = 0.02.
                last.length = length - last.offset;
                entry = entry.set(entry.size() - 1, last);
            } else {
                append_regions(finished, entry, id);
                entry = region_array{ model::recording_region{
                  info.audio_id, model::track_set{ id }, start, seconds, length - seconds } };
            }
            append_regions(current, entry, id);
            // Sent with each chunk, so the cached audio keeps up with the regions shown over it.
            s.context.dispatch(model::load_audio_ok_action{
              info.audio_id, model::local_file_path{ info.path }, std::move(buffer), true });
        } else {
            // Reached when the track has no usable input, and for every track when frames is 0,
            // which is how finalize_recording flushes the take.
            append_regions(finished, entry, id);
            entry = {};
        }
    }
    // A track disarmed during the take is no longer visited by the loop above, so its region is
    // finished here.
    for (auto it = s.track_regions.begin(); it != s.track_regions.end();) {
        if (armed.count(it->first)) {
            ++it;
            continue;
        }
        append_regions(finished, it->second, it->first);
        it = s.track_regions.erase(it);
    }

    auto const latency = recording_latency_millis(s.settings, s.recording_settings.get());
    auto published = region_array{}.transient();
    for (auto const& [key, regions] : current)
        for (auto const& r : compensate_latency(regions, latency))
            published.push_back(r);
    // Replaces the whole list, so a region disappears from it in the same call that finishes it.
    s.regions_cursor.set(std::move(published).persistent());

    persist::vector<model::recorded_regions> recordings;
    for (auto const& [key, regions] : finished) {
        auto compensated = compensate_latency(regions, latency);
        if (compensated.empty())
            continue;
        auto const pair = s.pair_of_audio.find(key.first);
        if (pair == s.pair_of_audio.end())
            continue;
        auto const& info = s.files[pair->second];
        // Without a path the pair is not added to pairs_with_regions either, so
        // write_or_forget_files drops its audio.
        if (info.path.empty())
            continue;
        s.pairs_with_regions.insert(pair->second);
        recordings = std::move(recordings)
                       .push_back(model::recorded_regions{ std::move(compensated),
                                                           model::local_file_path{ info.path } });
    }
    // When nothing finished, the future of the previous handover stays in place.
    if (!recordings.empty())
        s.handed_over =
          s.context.dispatch(model::add_recorded_regions_action{ std::move(recordings) });
}

void stream_take(recording_processor_state& s, audio::communicator::user_context user)
{
    for (auto const& [p, info] : s.files) {
        if (info.audio_id.is_nil() || info.path.empty())
            continue;
        // The closure shares ownership of the stream: the next take clears the map, perhaps before
        // the queued writes have run.
        auto& stream = s.streams[p];
        if (!stream)
            stream = std::make_shared<take_stream>(info.path);
        // Behind the writes queued before and ahead of the take's final one.
        user.send_async_to_finish(
          [stream,
           left = side_samples(s, p.first),
           right = side_samples(s, p.second),
           mono = p.first == p.second,
           rate = s.settings.sample_rate] { stream->append(left, right, mono, rate); });
    }
}

// Must follow the flushing handle_chunk call. A region still in progress has not put its pair into
// pairs_with_regions, and the pair's audio would be forgotten.
void write_or_forget_files(recording_processor_state& s, audio::communicator::user_context user)
{
    for (auto const& [p, info] : s.files) {
        if (info.audio_id.is_nil())
            continue;
        // Stays null for a take that ended before its first streamed write.
        std::shared_ptr<take_stream> stream;
        if (auto const found = s.streams.find(p); found != s.streams.end())
            stream = found->second;
        if (!s.pairs_with_regions.count(p)) {
            logging::trace("finalize_recording, discarding audio");
            s.context.dispatch(model::forget_audio_action{ info.audio_id });
            if (stream)
                user.send_async_to_finish([stream] { stream->discard(); });
            continue;
        }
        // A take stopped just before the application closes is still written.
        user.send_async_to_finish([left = side_samples(s, p.first),
                                   right = side_samples(s, p.second),
                                   shared = p.first == p.second,
                                   id = info.audio_id,
                                   path = info.path,
                                   rate = s.settings.sample_rate,
                                   context = s.context,
                                   stream] {
            // The whole take replaces what was written while it grew.
            if (stream)
                stream->close();
            // A pair naming the same channel twice reuses the left samples instead of copying them
            // again.
            auto const l = persist::array<float>(left.begin(), left.end());
            auto const r = shared ? l : persist::array<float>(right.begin(), right.end());
            auto const buffer = audio::stereo_buffer{ { l, rate }, { r, rate } };
            logging::trace("finalize_recording, {}", path);
            // Dispatched before the write, so the cache has the final audio even if the disk
            // fails.
            context.dispatch(
              model::load_audio_ok_action{ id, model::local_file_path{ path }, buffer, true });
            auto failed = write_take_at(buffer, path);
            if (failed.empty())
                return;
            // The user hears of the failed write even when another folder then takes the file.
            context.dispatch(model::error_message(std::move(failed)));
            // The document's regions name `path`: the take goes elsewhere and
            // the cache, then the document, follow it there.
            auto const written = model::save_audio_to_free_name(
              buffer, fs::path{ path }.filename().string(), model::fallback_take_folders());
            if (written.empty()) {
                // The cache keeps the audio and the next save writes it.
                context.dispatch(model::mark_audio_unsaved_action{ id });
                auto text = model::unsaved_take_text(path);
                logging::error("{}", text);
                context.dispatch(model::error_message(std::move(text)));
                return;
            }
            logging::warn("recording {} written to {} instead", path, written);
            auto const moved = model::local_file_path{ written };
            context.dispatch(model::load_audio_ok_action{ id, moved, buffer, true });
            context.dispatch(model::relink_recorded_audio_action{ id, moved });
        });
    }
}

} // namespace zan::playback
