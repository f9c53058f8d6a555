#pragma once

#include "audio/settings.hpp"
#include "lib/flux/context.hpp"
#include "lib/flux/deps.hpp"
#include "lib/persist/box.hpp"
#include "lib/persist/flex_vector.hpp"
#include "model/app_state/audio_cache.hpp"
#include "model/app_state/messenger.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/editor/playback_params.hpp"
#include "model/editor/selection.hpp"
#include "model/timeline/timeline_state.hpp"
#include "util/cancellation_token.hpp"
#include "util/random_engine.hpp"
#include "util/workers.hpp"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

// Rendering timelines, or regions one by one, to audio files on the worker
// pool, each file with its own offline engine and standalone player.
namespace zan::playback {

// An explicit section sequence; a length in seconds for which each version
// draws its own sequence; or the range of a selection on a timeline.
using render_source = std::variant<persist::flex_vector<model::section_id>,
                                   double,
                                   std::pair<model::timeline_state, model::selection>>;

// Where a request shows its progress; the worker pool runs its jobs.
using message_context = flux::context<model::messenger_action, flux::ref<util::workers>>;

// One request, shared by its jobs; read and written on the message context's
// loop only.
struct bulk_render_state
{
    std::uint64_t versions = 0;
    std::uint64_t files = 0;
    util::work_id work_id;
    persist::box<std::string> message_id;
    persist::box<std::string> label;
    double progress = 0.0;
    std::uint64_t done = 0;
    bool cancelled = false;
    std::string error{};
};

// One report of a job.
struct bulk_render_job_action
{
    double progress = 0.0;
    bool done = false;
    bool cancelled = false;
    std::string error{};
};

// What each job of a request reports through.
struct bulk_render_context
{
    message_context context;
    std::shared_ptr<bulk_render_state> state;

    // Any thread: the report is applied on the context's loop, in posting order.
    void dispatch(bulk_render_job_action report) const;
};

// Loop thread: takes a report into the request and shows where it stands.
void apply_report(bulk_render_state& state,
                  bulk_render_job_action const& report,
                  message_context const& context);

struct render_cancelled : std::runtime_error
{
    render_cancelled()
      : std::runtime_error{ "render_cancelled" }
    {
    }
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

// Loop thread. Posts one job per version under a fresh work id (drawn from
// `seeds`); version j plays with an engine seeded by the j-th output of an
// engine seeded with `seed`, so a request repeats exactly.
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
            util::seed_source const& seeds = util::random_seed);

// Loop thread. Posts one job per selected region whose audio is loaded, each
// rendering the region alone from time 0 for its length, whatever is soloed
// or muted. Throws what copy_regions throws for a stale pick, posting nothing.
void render_regions(std::string const& base,
                    std::string const& extension,
                    model::region_selection const& selection,
                    message_context const& context,
                    model::arrangement const& arrangement,
                    model::audio_cache const& cache,
                    model::playback_params const& params,
                    audio::settings settings,
                    util::seed_source const& seeds = util::random_seed);

// The body of one job, on the calling thread: renders the source to the file
// named by the settings' device and reports through `context`. The file is
// in place only when the render succeeded.
void render_file(bulk_render_context const& context,
                 model::arrangement const& arrangement,
                 model::audio_cache const& cache,
                 model::playback_params const& params,
                 render_source const& source,
                 audio::settings settings,
                 util::random_engine engine,
                 util::cancellation_token const& token);

} // namespace zan::playback
