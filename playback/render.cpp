#include "playback/render.hpp"

#include "audio/engine.hpp"
#include "audio/frames.hpp"
#include "audio/offline_io.hpp"
#include "dsp/limiter/limiter.hpp"
#include "lib/flux/reader.hpp"
#include "model/arrangement/arrangement_action.hpp"
#include "model/arrangement/initial_arrangement.hpp"
#include "model/arrangement/overloaded.hpp"
#include "model/edit/take_regions.hpp"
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
constexpr std::int64_t render_chunk = 65536;
// Above this the limiter's delay lines and the files grow without use.
constexpr int highest_render_rate = 768000;

std::string message_id_of(std::string const& base)
{
    return "render::" + base;
}

util::work_id fresh_work_id(util::seed_source const& seeds)
{
    auto random = util::random_engine{};
    random.randomized(seeds);
    return util::work_id::generate(random);
}

std::shared_ptr<bulk_render_state> make_request(std::uint64_t versions,
                                                std::uint64_t files,
                                                std::string const& base,
                                                std::string label,
                                                util::seed_source const& seeds)
{
    auto state = std::make_shared<bulk_render_state>();
    state->versions = versions;
    state->files = files;
    state->work_id = fresh_work_id(seeds);
    state->message_id = persist::box<std::string>{ message_id_of(base) };
    state->label = persist::box<std::string>{ std::move(label) };
    return state;
}

void post_job(bulk_render_context const& request,
              model::arrangement arrangement,
              model::audio_cache cache,
              model::playback_params params,
              render_source source,
              audio::settings settings,
              util::random_engine engine)
{
    request.context.get<util::workers>().post(
      request.state->work_id,
      [request,
       arrangement = std::move(arrangement),
       cache = std::move(cache),
       params = std::move(params),
       source = std::move(source),
       settings = std::move(settings),
       engine](util::cancellation_token token) {
          render_file(request, arrangement, cache, params, source, settings, engine, token);
      });
}

struct resolved_source
{
    persist::flex_vector<model::section_id> sections;
    double start = 0.0;
    double length = 0.0;
};

resolved_source resolve(render_source const& source,
                        model::arrangement const& arrangement,
                        util::random_engine& engine)
{
    auto resolved = std::visit(
      model::overloaded{
        [&](persist::flex_vector<model::section_id> const& ids) {
            return resolved_source{ ids, 0.0, model::timeline_ids_length(arrangement, ids) };
        },
        [&](double seconds) {
            auto [ids, length] = model::generate_timeline_ids(engine, arrangement, seconds);
            return resolved_source{ std::move(ids), 0.0, length };
        },
        [&](std::pair<model::timeline_state, model::selection> const& on_timeline) {
            auto const [a, b] = model::time_range(on_timeline.first.items, on_timeline.second);
            return resolved_source{ on_timeline.first.ids, a, b - a };
        } },
      source);
    // A length that no frame count can hold would never end the loop.
    if (!std::isfinite(resolved.length) || resolved.length < 0.0)
        throw std::runtime_error{ fmt::format("invalid render length {}", resolved.length) };
    return resolved;
}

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

std::size_t decimal_digits(std::uint64_t n)
{
    return fmt::formatted_size("{}", n);
}

// A fresh document that plays only the region, from time 0 for its length.
model::arrangement make_arrangement_from_region(model::region region,
                                                model::audio_file_path const& path,
                                                util::seed_source const& seeds)
{
    region.probability = 100.0f;
    region.start_time = 0.0;
    auto a = model::initial_arrangement(util::random_engine{ seeds() });
    auto const section = a.section_order[0];
    auto const track = a.track_order[0];
    a = model::update(
      a,
      model::section_edit{
        section, model::change_section_duration_action{ a.bpm * region.duration_raw / 60.0 } });
    a.sections = a.sections.update(section, [&](model::section s) {
        s.regions = s.regions.set(track, model::lane{ region });
        return s;
    });
    a.audio_files = a.audio_files.set(region.audio_id, path);
    a.audio_file_order = a.audio_file_order.push_back(region.audio_id);
    return a;
}

} // namespace

void bulk_render_context::dispatch(bulk_render_job_action report) const
{
    context.loop().post([context = context, state = state, report = std::move(report)] {
        apply_report(*state, report, context);
    });
}

void apply_report(bulk_render_state& state,
                  bulk_render_job_action const& report,
                  message_context const& context)
{
    if (state.cancelled)
        return;
    if (!report.error.empty())
        state.error = report.error;
    if (report.done || !report.error.empty())
        ++state.done;
    if (state.files != 0)
        state.progress = static_cast<double>(state.done) / static_cast<double>(state.files);
    else
        state.progress += report.progress / static_cast<double>(state.versions);
    state.cancelled = report.cancelled;
    if (state.cancelled) {
        context.dispatch(model::message{ model::message_type::error,
                                         fmt::format("Rendering {} is cancelled", *state.label),
                                         {},
                                         *state.message_id,
                                         0.0f,
                                         {} });
        return;
    }
    auto const total = state.files != 0 ? state.files : state.versions;
    if (state.done != total) {
        auto content =
          state.versions < 2
            ? fmt::format("Rendering {}...", *state.label)
            : fmt::format("Rendering {} versions of {}...", state.versions, *state.label);
        context.dispatch(model::message{ model::message_type::cancellable_progress,
                                         std::move(content),
                                         {},
                                         *state.message_id,
                                         static_cast<float>(state.progress),
                                         state.work_id });
        return;
    }
    if (!state.error.empty())
        context.dispatch(model::message{
          model::message_type::error, state.error, {}, *state.message_id, 0.0f, {} });
    else
        context.dispatch(model::dismiss_message_by_id_action{ *state.message_id });
}

std::string get_rendered_file_path(std::string const& base,
                                   std::string const& extension,
                                   std::uint64_t index,
                                   std::uint64_t count)
{
    if (count < 2)
        return base + extension;
    return fmt::format("{}_v{:0{}d}{}", base, index + 1, decimal_digits(count), extension);
}

std::string get_rendered_file_path(std::string const& base,
                                   std::string const& extension,
                                   std::uint64_t number)
{
    return fmt::format("{}_{}{}", base, number, extension);
}

void render(unsigned long count,
            std::string const& base,
            std::string const& extension,
            message_context const& context,
            model::arrangement const& arrangement,
            model::audio_cache const& cache,
            model::playback_params const& params,
            render_source const& source,
            audio::settings settings,
            std::uint32_t seed,
            util::seed_source const& seeds)
{
    if (count == 0)
        return;
    auto const request = bulk_render_context{ context, make_request(count, 0, base, base, seeds) };
    auto versions = util::random_engine{ seed };
    for (unsigned long j = 0; j < count; ++j) {
        settings.device = get_rendered_file_path(base, extension, j, count);
        auto const engine = util::random_engine{ versions() };
        post_job(request, arrangement, cache, params, source, settings, engine);
    }
}

void render_regions(std::string const& base,
                    std::string const& extension,
                    model::region_selection const& selection,
                    message_context const& context,
                    model::arrangement const& arrangement,
                    model::audio_cache const& cache,
                    model::playback_params const& params,
                    audio::settings settings,
                    util::seed_source const& seeds)
{
    auto const [unused, regions, picks] = model::copy_regions(arrangement, selection);
    // Only decoded audio is rendered: a file still loading, failed or being
    // recorded would give a silent file that looks like a success.
    // The copied region names its audio even where a pick made by indexes
    // does not.
    auto renderable = std::vector<model::region>{};
    for (auto const& pick : picks)
        if (auto const* region = regions.find(pick.region_id);
            region && model::find_audio(cache, region->audio_id))
            renderable.push_back(*region);

    auto const files = static_cast<std::uint64_t>(renderable.size());
    auto const request =
      bulk_render_context{ context,
                           make_request(0, files, base, fmt::format("{} files", files), seeds) };
    // The document's solo and mute name tracks the one-region documents do
    // not have; a solo would silence every file.
    auto alone = params;
    alone.solo = {};
    alone.mute = {};
    std::uint64_t number = 1;
    for (auto const& region : renderable) {
        auto const& entry = cache.entries.at(region.audio_id);
        auto one = make_arrangement_from_region(region, entry.path, seeds);
        settings.device = get_rendered_file_path(base, extension, number);
        auto sequence = one.timeline;
        post_job(request,
                 std::move(one),
                 cache,
                 alone,
                 render_source{ std::move(sequence) },
                 settings,
                 util::random_engine{});
        ++number;
    }
}

void render_file(bulk_render_context const& context,
                 model::arrangement const& arrangement,
                 model::audio_cache const& cache,
                 model::playback_params const& params,
                 render_source const& source,
                 audio::settings settings,
                 util::random_engine engine,
                 util::cancellation_token const& token)
{
    settings.buffer_size = render_block;
    auto const path = settings.device;
    try {
        context.dispatch({ .progress = 0.0 });
        if (token.is_cancelled())
            throw render_cancelled{};
        if (settings.sample_rate < 1 || settings.sample_rate > highest_render_rate)
            throw std::invalid_argument{ fmt::format("unsupported sample rate: {} Hz",
                                                     settings.sample_rate) };
        auto const [sections, start, length] = resolve(source, arrangement, engine);

        // The backend leaves out what the engine plays while it steps through
        // the limiter's delay, so the file starts with the timeline's start and
        // keeps its last frames.
        auto const latency =
          audio::frames_t{ dsp::limiter::limiter::latency_at(settings.sample_rate) };
        // Each file at the render's rate once, before the first block.
        auto const playable =
          convert_cache(cache, arrangement.audio_files, settings.sample_rate, settings.resampling);
        auto io = audio::offline_io{ latency };
        auto eng = audio::engine{ io, flux::make_constant(settings), audio::engine::log_error };
        auto player =
          standalone_arrangement_player{ eng,      arrangement, render_params(params, start),
                                         sections, playable,    engine };
        player.player.play(false);
        eng.start();
        if (latency > 0)
            eng.step(latency);

        auto n =
          static_cast<std::int64_t>(audio::frames_t::from_time(length, settings.sample_rate));
        auto const total = n;
        while (n >= render_chunk + 1) {
            eng.step(render_chunk);
            context.dispatch(
              { .progress = static_cast<double>(render_chunk) / static_cast<double>(total) });
            n -= render_chunk;
            if (token.is_cancelled())
                throw render_cancelled{};
        }
        if (n >= 1)
            eng.step(n);
        context.dispatch(
          { .progress = total == 0 ? 0.0 : static_cast<double>(n) / static_cast<double>(total) });
        // Write errors of the last blocks and of closing surface only here.
        eng.finish();
        logging::info("success rendering file: {}", path);
        context.dispatch({ .done = true });
    } catch (render_cancelled const&) {
        logging::info("cancelled rendering file ({})", path);
        context.dispatch({ .cancelled = true });
    } catch (std::exception const& e) {
        logging::error("error rendering file ({}): {}", path, e.what());
        context.dispatch(
          { .error = fmt::format("Error while rendering file: ({}): {}", path, e.what()) });
    }
}

} // namespace zan::playback
