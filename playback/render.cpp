/*
 * Renders one job into an audio file by stepping an offline engine on the calling thread. The
 * job's source is first resolved to section ids, a start time and a length; a standalone player
 * over those sections then plays into the engine, which is stepped until the length is used up.
 * Progress, success, cancellation and failure all leave through the report callback, with
 * exceptions from the rendering turned into a last report.
 */
#include "playback/render.hpp"

#include "audio/engine.hpp"
#include "audio/frames.hpp"
#include "audio/offline_io.hpp"
#include "dsp/limiter/limiter.hpp"
#include "lib/flux/reader.hpp"
#include "model/arrangement/overloaded.hpp"
#include "model/editor/selection_queries.hpp"
#include "model/timeline/expansion.hpp"
#include "playback/converted_audio.hpp"
#include "playback/standalone_player.hpp"
#include "util/log.hpp"

#include <fmt/format.h>

#include <cmath>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace zan::playback {

namespace {

constexpr audio::frames_t render_block = 8192;
// Eight blocks of 8192 frames. Progress and cancellation are handled once per chunk, so a larger
// value makes a cancel slower to take effect.
constexpr std::int64_t render_chunk = 65536;
// Above this the limiter's delay lines and the files grow without use.
constexpr int highest_render_rate = 768000;

struct resolved_source
{
    persist::flex_vector<model::section_id> sections;
    double start = 0.0;
    double length = 0.0;
};

resolved_source resolve(model::render_source const& source,
                        model::arrangement const& arrangement,
                        util::random_engine& engine)
{
    auto resolved = std::visit(
      model::overloaded{
        [&](persist::flex_vector<model::section_id> const& ids) {
            return resolved_source{ ids, 0.0, model::timeline_ids_length(arrangement, ids) };
        },
        [&](double seconds) {
            // Works on the caller's engine by reference. The caller hands the same engine to the
            // player afterwards, so the player starts from the state left here.
            auto [ids, length] = model::generate_timeline_ids(engine, arrangement, seconds);
            return resolved_source{ std::move(ids), 0.0, length };
        },
        [&](std::pair<model::timeline_state, model::selection> const& on_timeline) {
            auto const [a, b] = model::time_range(on_timeline.first.items, on_timeline.second);
            // The ids cover the whole timeline, so the start says where in it to begin: a
            // selection from 12 s to 20 s gives start 12 and length 8.
            return resolved_source{ on_timeline.first.ids, a, b - a };
        } },
      source);
    // A length that no frame count can hold would never end the loop.
    if (!std::isfinite(resolved.length) || resolved.length < 0.0)
        throw std::runtime_error{ fmt::format("invalid render length {}", resolved.length) };
    return resolved;
}

// Only solo and mute come from the document. With `expand` off the timeline processor sends no
// request to grow the timeline, so playback keeps to the resolved sections.
model::playback_params render_params(model::playback_params const& document, double start)
{
    auto p = model::playback_params{};
    p.start_time = start;
    p.loop_start_time = 0.0;
    p.loop_duration = 8.0;
    p.loop_enabled = false;
    p.dynamic = true;
    p.expand = false;
    p.solo = document.solo;
    p.mute = document.mute;
    p.repeat = false;
    p.selection_loop_enabled = true;
    p.repeat_on_end = false;
    p.random_form = false;
    p.certainty = false;
    return p;
}

} // namespace

void render_file(model::render_job const& job,
                 std::function<void(model::render_report)> const& report,
                 util::cancellation_token const& token)
{
    auto const& arrangement = job.document;
    auto settings = job.settings;
    auto engine = job.engine;
    settings.buffer_size = render_block;
    auto const path = settings.device;
    try {
        report({ .progress = 0.0 });
        if (token.is_cancelled())
            throw render_cancelled{};
        if (settings.sample_rate < 1 || settings.sample_rate > highest_render_rate)
            throw std::invalid_argument{ fmt::format("unsupported sample rate: {} Hz",
                                                     settings.sample_rate) };
        auto const [sections, start, length] = resolve(job.source, arrangement, engine);

        // The backend leaves out what the engine plays while it steps through
        // the limiter's delay, so the file starts with the timeline's start and
        // keeps its last frames.
        auto const latency =
          audio::frames_t{ dsp::limiter::limiter::latency_at(settings.sample_rate) };
        // Each file at the render's rate once, before the first block.
        auto const playable = convert_cache(
          job.cache, arrangement.audio_files, settings.sample_rate, settings.resampling);
        auto io = audio::offline_io{ latency };
        auto eng = audio::engine{ io, flux::make_constant(settings), audio::engine::log_error };
        // Declared after the engine and so destroyed before it, also when a step throws: the
        // player must not outlive its engine.
        auto player =
          standalone_arrangement_player{ eng,      arrangement, render_params(job.params, start),
                                         sections, playable,    engine };
        player.player.play(false);
        eng.start();
        if (latency > 0)
            eng.step(latency);

        // Ten seconds at 48000 Hz are 480000 frames: seven chunks of 65536, then a last step of
        // 21248. The loop stops with at most one full chunk left, so any length above zero frames
        // ends in that last step.
        auto n =
          static_cast<std::int64_t>(audio::frames_t::from_time(length, settings.sample_rate));
        auto const total = n;
        while (n >= render_chunk + 1) {
            eng.step(render_chunk);
            report({ .progress = static_cast<double>(render_chunk) / static_cast<double>(total) });
            n -= render_chunk;
            if (token.is_cancelled())
                throw render_cancelled{};
        }
        if (n >= 1)
            eng.step(n);
        // Each report carries the share done since the one before, not a running total; the shares
        // add up to 1. A length of zero frames reports 0 instead of dividing by zero.
        report(
          { .progress = total == 0 ? 0.0 : static_cast<double>(n) / static_cast<double>(total) });
        // Write errors of the last blocks and of closing surface only here.
        eng.finish();
        logging::info("success rendering file: {}", path);
        report({ .done = true, .seconds = length });
    } catch (render_cancelled const&) {
        // Caught ahead of std::exception, its base, or a cancel would be reported as an error.
        // Player, engine and output are already destroyed when this runs.
        logging::info("cancelled rendering file ({})", path);
        report({ .cancelled = true });
    } catch (std::exception const& e) {
        logging::error("error rendering file ({}): {}", path, e.what());
        report({ .error = fmt::format("Error while rendering file: ({}): {}", path, e.what()) });
    }
}

model::file_renderer offline_file_renderer()
{
    return model::file_renderer{ &render_file };
}

} // namespace zan::playback
