/*
 * Turns a request to render into jobs on the worker pool and follows them through one message. A
 * start is planned into a render_request and one job per file; the request is held in the model
 * under its work id while the returned effect posts the jobs. Their reports come back through
 * update(), which moves the held request on and replaces its message, until the last job has ended
 * or the request is cancelled and is dropped. Each job carries its own document, cache and
 * settings, so later edits do not reach a render under way.
 */
#include "model/app/render.hpp"

#include "lib/flux/future.hpp"
#include "model/arrangement/arrangement_action.hpp"
#include "model/arrangement/initial_arrangement.hpp"
#include "model/arrangement/overloaded.hpp"
#include "model/edit/take_regions.hpp"
#include "util/log.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <stdexcept>

namespace zan::model {

namespace {

// Measures the formatted number instead of computing a logarithm, so 0 and 9 give 1 and 10 gives
// 2.
std::size_t render_digits(std::uint64_t n)
{
    return fmt::formatted_size("{}", n);
}

// A fresh document that plays only the region, from time 0 for its length.
arrangement render_document_of_region(region r,
                                      audio_file_path const& path,
                                      util::random_engine& ids)
{
    // The region came by value, so neither this nor the new start time reaches the open document.
    r.probability = 100.0f;
    // Without this the file would open with the gap that precedes the region in its old section.
    r.start_time = 0.0;
    // One draw from the shared engine seeds this document's own, so its ids follow from the
    // request's seed and the region's place in the order.
    auto a = initial_arrangement(util::random_engine{ ids() });
    auto const section = a.section_order[0];
    auto const track = a.track_order[0];
    // The section's length is in beats, taken at the new document's tempo: at 120 bpm a region of
    // 3 seconds needs 120 * 3 / 60 = 6.
    a = update(
      a, section_edit{ section, change_section_duration_action{ a.bpm * r.duration_raw / 60.0 } });
    a.sections = a.sections.update(section, [&](model::section s) {
        s.regions = s.regions.set(track, lane{ r });
        return s;
    });
    // The region names its audio only by id, so the new document needs the file under that same
    // id, in the map and in the order list.
    a.audio_files = a.audio_files.set(r.audio_id, path);
    a.audio_file_order = a.audio_file_order.push_back(r.audio_id);
    return a;
}

// Plans one file for each picked region whose audio is in the cache. When all of them are left out
// the plan has no jobs, which update() takes as nothing to do.
render_plan plan_regions(start_render_action const& action,
                         arrangement const& document,
                         editor const& open_editor,
                         audio_cache const& cache)
{
    auto const* selected = std::get_if<region_selection>(&open_editor.selection);
    if (!selected)
        throw std::runtime_error{ "Couldn't render files because regions weren't selected" };
    auto const [unused, regions, picks] = copy_regions(document, *selected);
    // Only decoded audio is rendered: a file still loading, failed or being
    // recorded would give a silent file that looks like a success. The
    // copied region names its audio even where a pick made by indexes does
    // not.
    auto renderable = std::vector<region>{};
    // The picks set the order and thereby the file numbers; a region left out makes no gap in
    // them.
    for (auto const& pick : picks)
        if (auto const* r = regions.find(pick.region_id); r && find_audio(cache, r->audio_id))
            renderable.push_back(*r);

    auto plan = render_plan{};
    auto const files = static_cast<std::uint64_t>(renderable.size());
    // Versions stay 0 and files is set, which is how the progress code tells a request of regions
    // from one of versions. With no files to render the request is never held.
    plan.request =
      render_request{ 0, files, "render::" + action.base, fmt::format("{} files", files) };
    // The document's solo and mute name tracks the one-region documents do
    // not have; a solo would silence every file.
    auto alone = open_editor.player;
    alone.solo = {};
    alone.mute = {};
    auto ids = util::random_engine{ action.seed };
    auto settings = action.settings;
    std::uint64_t number = 1;
    for (auto const& r : renderable) {
        auto one = render_document_of_region(r, cache.entries.at(r.audio_id).path, ids);
        // Numbers start at 1 and appear even for a lone region: base "out" with ".wav" gives
        // out_1.wav, then out_2.wav.
        settings.device = get_rendered_file_path(action.base, action.extension, number++);
        // Copied out first, because the job's document is initialised before its source and by
        // then the local one has been moved from.
        auto sequence = one.timeline;
        plan.jobs.push_back(render_job{
          std::move(one), cache, alone, render_source{ std::move(sequence) }, settings, {} });
    }
    return plan;
}

// Copies what is to be played out of the editor, so the jobs do not depend on its later state.
render_source source_of(render_what const& what, editor const& open_editor)
{
    return std::visit(
      overloaded{
        [&](render_current_timeline) -> render_source { return open_editor.timeline.ids; },
        [&](render_current_selection) -> render_source {
            return std::pair{ open_editor.timeline, open_editor.selection };
        },
        [&](render_generated const& g) -> render_source { return g.seconds; },
        [&](render_selected_regions) -> render_source {
            // Not reached from plan_render, which hands regions to plan_regions before it asks for
            // a source.
            throw std::logic_error{ "regions have no single source" };
        } },
      what);
}

// A draw shorter than this much less than asked has met the form's end, not
// a rounding of its length to frames.
constexpr double short_draw_s = 0.01;

// Tallies a finished file that came out short; sources other than a draw have asked at 0 and drop
// out. With 30 s asked, a file of 29.995 s lies within the tolerance, while one of 24 s counts.
void count_length(render_request& request, render_report const& report)
{
    if (!report.done || request.asked <= 0.0 || report.seconds >= request.asked - short_draw_s)
        return;
    // The field starts at 0, which std::min would keep for good, so the first short file sets it
    // outright.
    request.shortest =
      request.short_files == 0 ? report.seconds : std::min(request.shortest, report.seconds);
    request.longest = std::max(request.longest, report.seconds);
    ++request.short_files;
}

// What a render whose draws met the form's end says once it is done: which
// files, how long they are, why, and how to go on.
std::string short_render_text(render_request const& request)
{
    // With 4 versions of "song" asked at 30 s, of which two ended at 20 and 24 s, the text begins
    // "2 of the 4 versions of song are 20.0 to 24.0 s long, not 30.0 s".
    auto const lengths = request.shortest == request.longest
                           ? fmt::format("{:.1f} s", request.shortest)
                           : fmt::format("{:.1f} to {:.1f} s", request.shortest, request.longest);
    auto const which = request.versions < 2 ? fmt::format("{} is", request.label)
                       : request.short_files == request.versions
                         ? fmt::format("All {} versions of {} are", request.versions, request.label)
                         : fmt::format("{} of the {} versions of {} are",
                                       request.short_files,
                                       request.versions,
                                       request.label);
    return fmt::format("Rendered, but shorter than asked: {} {} long, not {:.1f} s, because the "
                       "form reaches its end. Sections and tracks › Connect current timeline "
                       "joins the timeline's sections in the form.",
                       which,
                       lengths,
                       request.asked);
}

// Where the request stands after one report, as the messages show it.
messenger_action render_progress_shown(render_request& request,
                                       render_report const& report,
                                       util::work_id const& work_id,
                                       bool& finished)
{
    // A later error replaces an earlier one. It is shown only when all jobs have ended, so one
    // failed file does not hide the progress of the others.
    if (!report.error.empty())
        request.error = report.error;
    // A failed job counts as ended too, otherwise the total would never be reached and the request
    // would stay held. The count holds only if each job sends a single report that is done or
    // carries an error.
    if (report.done || !report.error.empty())
        ++request.done;
    count_length(request, report);
    // Region files advance in whole steps, 1 of 4 giving 0.25. For versions the reported progress
    // is an increment that is added up: 0.5 from one of two versions adds 0.25.
    if (request.files != 0)
        request.progress = static_cast<double>(request.done) / static_cast<double>(request.files);
    else
        request.progress += report.progress / static_cast<double>(request.versions);
    // Set ahead of the cancel check because the first cancelled report ends the request, whatever
    // jobs remain; their reports then find nothing held.
    finished = true;
    if (report.cancelled)
        return message{ message_type::error,
                        fmt::format("Rendering {} is cancelled", request.label),
                        {},
                        request.message_id,
                        0.0f,
                        {} };
    auto const total = request.files != 0 ? request.files : request.versions;
    if (request.done != total) {
        finished = false;
        auto content =
          request.versions < 2
            ? fmt::format("Rendering {}...", request.label)
            : fmt::format("Rendering {} versions of {}...", request.versions, request.label);
        return message{ message_type::cancellable_progress,
                        std::move(content),
                        {},
                        request.message_id,
                        static_cast<float>(request.progress),
                        work_id };
    }
    // An error goes before the note on short files, so a request with both shows only the error.
    if (!request.error.empty())
        return message{ message_type::error, request.error, {}, request.message_id, 0.0f, {} };
    if (request.short_files != 0)
        return message{
            message_type::info, short_render_text(request), {}, request.message_id, 0.0f, {}
        };
    return dismiss_message_by_id_action{ request.message_id };
}

// Posts every job under the request's work id; completes once the last job's
// last report has been reduced.
render_effect post_render_jobs(util::work_id work_id, std::vector<render_job> jobs)
{
    return
      [work_id, jobs = std::move(jobs)](render_effect::context_type const& ctx) -> flux::future {
          auto renderer = file_renderer{};
          try {
              // When no renderer can be had, the empty one stays in place and each job reports an
              // error, so the request still comes to an end instead of hanging.
              renderer = ctx.get<file_renderer>();
          } catch (std::exception const&) {
              logging::error("no renderer to render with");
          }
          auto [done, result] = flux::make_promise(ctx.loop());
          // Shared by tasks that may end on several workers at once; the atomic countdown lets
          // just one of them see 0. The list must not be empty, since then no task would set the
          // promise; update() returns before that.
          auto const remaining = std::make_shared<std::atomic<std::size_t>>(jobs.size());
          for (auto const& job : jobs)
              ctx.get<util::workers>().post(
                work_id,
                [ctx, work_id, job, renderer, remaining, done](util::cancellation_token token) {
                    flux::future last;
                    // Each dispatch replaces the future, so after the render it stands for the
                    // job's final report.
                    auto const report = [&](render_report r) {
                        last = ctx.dispatch(render_report_action{ work_id, std::move(r) });
                    };
                    try {
                        if (!renderer.render)
                            throw std::runtime_error{ "rendering is not available" };
                        renderer.render(job, report, token);
                    } catch (std::exception const& e) {
                        // Turns a throw on the worker into a report, which counts as this job's
                        // end.
                        report({ .error = fmt::format("Error while rendering file: ({}): {}",
                                                      job.settings.device,
                                                      e.what()) });
                    }
                    // The task that ends last completes the effect, and only after its own final
                    // report is reduced. The other tasks dispatched theirs before they counted
                    // down.
                    if (--*remaining == 0)
                        last.then([done] { done.set(); });
                });
          return result;
      };
}

} // namespace

// A lone version keeps the plain name. From two on, the index is shown from 1 and padded to the
// width of count: index 2 of 12 gives "_v03", so the files sort in order by name.
std::string get_rendered_file_path(std::string const& base,
                                   std::string const& extension,
                                   std::uint64_t index,
                                   std::uint64_t count)
{
    if (count < 2)
        return base + extension;
    return fmt::format("{}_v{:0{}d}{}", base, index + 1, render_digits(count), extension);
}

std::string get_rendered_file_path(std::string const& base,
                                   std::string const& extension,
                                   std::uint64_t number)
{
    return fmt::format("{}_{}{}", base, number, extension);
}

render_plan plan_render(start_render_action const& action,
                        arrangement const& document,
                        editor const& open_editor,
                        audio_cache const& cache)
{
    if (std::holds_alternative<render_selected_regions>(action.what))
        return plan_regions(action, document, open_editor, cache);
    // An empty plan makes update() leave the model as it is and post nothing.
    if (action.versions == 0)
        return {};
    auto plan = render_plan{};
    plan.request = render_request{ action.versions, 0, "render::" + action.base, action.base };
    if (auto const* generated = std::get_if<render_generated>(&action.what))
        plan.request.asked = generated->seconds;
    auto const source = source_of(action.what, open_editor);
    // Seeds are drawn here in order and not on the workers, so a version's engine depends on the
    // request's seed and its index, however the jobs are scheduled.
    auto versions = util::random_engine{ action.seed };
    auto settings = action.settings;
    for (std::uint64_t j = 0; j < action.versions; ++j) {
        settings.device = get_rendered_file_path(action.base, action.extension, j, action.versions);
        plan.jobs.push_back(render_job{ document,
                                        cache,
                                        open_editor.player,
                                        source,
                                        settings,
                                        util::random_engine{ versions() } });
    }
    return plan;
}

std::pair<renders, render_effect> update(renders model,
                                         render_action const& action,
                                         arrangement const& document,
                                         editor const& open_editor,
                                         audio_cache const& cache)
{
    if (auto const* start = std::get_if<start_render_action>(&action)) {
        auto plan = render_plan{};
        try {
            // Planning throws for a selection without regions; the error is logged and no request
            // is held.
            plan = plan_render(*start, document, open_editor, cache);
        } catch (std::exception const& e) {
            logging::error("{}", e.what());
            return { std::move(model), flux::noop };
        }
        if (plan.jobs.empty())
            return { std::move(model), flux::noop };
        // The request enters the model in the same step that returns the effect, so it is held
        // before a job can report.
        model.requests = model.requests.set(start->work_id, std::move(plan.request));
        return { std::move(model), post_render_jobs(start->work_id, std::move(plan.jobs)) };
    }
    auto const& reported = std::get<render_report_action>(action);
    auto const* held = model.requests.find(reported.work_id);
    if (!held)
        return { std::move(model), flux::noop };
    auto request = *held;
    bool finished = false;
    // Has to run before the model changes: it moves the copied request on and sets finished, which
    // decides between dropping the request and storing it again.
    auto shown = render_progress_shown(request, reported.report, reported.work_id, finished);
    model.requests = finished ? model.requests.erase(reported.work_id)
                              : model.requests.set(reported.work_id, std::move(request));
    return { std::move(model), [shown = std::move(shown)](render_effect::context_type const& ctx) {
                return ctx.dispatch(shown);
            } };
}

} // namespace zan::model
