#pragma once

#include "model/app/render.hpp"
#include "util/cancellation_token.hpp"

#include <functional>
#include <stdexcept>

// Rendering one file of a request, with its own offline engine and
// standalone player; the requests themselves are the store's (model/app/render).
namespace zan::playback {

struct render_cancelled : std::runtime_error
{
    render_cancelled()
      : std::runtime_error{ "render_cancelled" }
    {
    }
};

// The body of one job, on the calling thread: renders the job's source to
// the file named by its settings' device and reports through `report`. The
// file is in place only when the render succeeded.
void render_file(model::render_job const& job,
                 std::function<void(model::render_report)> const& report,
                 util::cancellation_token const& token);

// What the composer's store renders with.
model::file_renderer offline_file_renderer();

} // namespace zan::playback
