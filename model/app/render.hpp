#pragma once

#include "audio/settings.hpp"
#include "lib/flux/deps.hpp"
#include "lib/flux/effect.hpp"
#include "lib/persist/flex_vector.hpp"
#include "lib/persist/map.hpp"
#include "model/app_state/audio_cache.hpp"
#include "model/app_state/messenger.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/editor/editor.hpp"
#include "model/editor/playback_params.hpp"
#include "model/editor/selection.hpp"
#include "model/timeline/timeline_state.hpp"
#include "util/cancellation_token.hpp"
#include "util/random_engine.hpp"
#include "util/workers.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// Rendering the open document to audio files: a request is an action whose
// effect runs one job per file on the worker pool, each job reports back
// through the store, and the store keeps each request's progress and shows
// it as one cancellable message.
namespace zan::model {

// An explicit section sequence; a length in seconds for which each version
// draws its own sequence; or the range of a selection on a timeline.
using render_source =
  std::variant<persist::flex_vector<section_id>, double, std::pair<timeline_state, selection>>;

// What a person asks to render from the open document: its current
// timeline, the current selection's range on it, a fresh draw of so many
// seconds for each version, or each selected region alone.
struct render_current_timeline
{};
struct render_current_selection
{};
struct render_generated
{
    double seconds = 0.0;
};
struct render_selected_regions
{};
using render_what = std::variant<render_current_timeline,
                                 render_current_selection,
                                 render_generated,
                                 render_selected_regions>;

// Renders to files named after `base` and `extension`, in the format of
// `settings` (whose device is replaced by each file's path). Versions are
// numbered when there are two or more, regions always; version j plays with
// an engine seeded by the j-th output of an engine seeded with `seed`, so a
// request repeats exactly. The regions' documents take their ids from
// `seed` too. `work_id` names the request's jobs and its message's cancel.
struct start_render_action
{
    render_what what;
    std::string base;
    std::string extension;
    std::uint64_t versions = 1;
    std::uint32_t seed = 0;
    audio::settings settings;
    util::work_id work_id;
};

// One report of a job.
struct render_report
{
    double progress = 0.0;
    bool done = false;
    bool cancelled = false;
    std::string error{};
    // With `done`: the length of the file written, in seconds.
    double seconds = 0.0;
};
struct render_report_action
{
    util::work_id work_id;
    render_report report;
};
using render_action = std::variant<start_render_action, render_report_action>;

// One request while its jobs run: as many versions of one source, or as many
// files of single regions.
struct render_request
{
    std::uint64_t versions = 0;
    std::uint64_t files = 0;
    std::string message_id;
    std::string label;
    double progress = 0.0;
    std::uint64_t done = 0;
    std::string error{};
    // A fresh draw's length asked for, 0 for other sources, and the files
    // that came out shorter because the form reached its end first.
    double asked = 0.0;
    std::uint64_t short_files = 0;
    double shortest = 0.0;
    double longest = 0.0;

    friend bool operator==(render_request const&, render_request const&) = default;
};

// The requests whose jobs still run, by work id.
struct renders
{
    persist::map<util::work_id, render_request> requests;

    friend bool operator==(renders const&, renders const&) = default;
};

// What one job renders: the file is `settings.device`.
struct render_job
{
    arrangement document;
    audio_cache cache;
    playback_params params;
    render_source source;
    audio::settings settings;
    util::random_engine engine;
};

// Renders one job's file on a worker thread, reporting through the callable
// as it goes (any thread) and stopping at a cancelled token. The playback
// layer supplies it; without it a request fails with an error message.
struct file_renderer
{
    std::function<void(render_job const&,
                       std::function<void(render_report)> const&,
                       util::cancellation_token const&)>
      render;
};

// The file of version index (from 0) of count versions.
std::string get_rendered_file_path(std::string const& base,
                                   std::string const& extension,
                                   std::uint64_t index,
                                   std::uint64_t count);
// The file of the region numbered number (from 1).
std::string get_rendered_file_path(std::string const& base,
                                   std::string const& extension,
                                   std::uint64_t number);

// A request and its jobs, one per file.
struct render_plan
{
    render_request request;
    std::vector<render_job> jobs;
};

// The plan of a request over the open document; no jobs when there is
// nothing to render. Throws std::runtime_error when regions are asked for
// and the selection holds none, and what copy_regions throws for a stale
// pick.
render_plan plan_render(start_render_action const& action,
                        arrangement const& document,
                        editor const& open_editor,
                        audio_cache const& cache);

using render_effect = flux::effect<flux::actions<render_action, messenger_action>,
                                   flux::ref<util::workers>,
                                   flux::opt<file_renderer>>;

// User thread. A start takes the request in and returns the effect that
// posts its jobs, which completes once the last job's last report has been
// reduced; a report moves its request on, shows where it stands and drops
// it when every file is done or the request is cancelled. A report of a
// request no longer held changes nothing. The document is the one a start
// renders.
std::pair<renders, render_effect> update(renders model,
                                         render_action const& action,
                                         arrangement const& document,
                                         editor const& open_editor,
                                         audio_cache const& cache);

} // namespace zan::model
