#pragma once

#include "lib/flux/reader.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/timeline/timeline_state.hpp"

#include <cstdint>

namespace zan::osc_api {

// What the remote control uses of an arrangement player. GUI thread only.
class player_surface
{
  public:
    virtual ~player_surface() = default;

    // Resumes when paused; otherwise starts, re-choosing the timeline first
    // when reset or dynamic playback asks for it.
    virtual void play(bool reset) = 0;
    virtual void stop() = 0;
    virtual void pause() = 0;
    // Seconds to move to for the next and the previous section.
    virtual double next() const = 0;
    virtual double prev() const = 0;
    // Moves the playhead; playback goes on from there.
    virtual void move(double seconds) = 0;

    // True only while playing (not stopped, not paused).
    virtual flux::reader<bool> playing() const = 0;
    virtual flux::reader<double> position() const = 0;
    // The generated timeline item that the walker is in.
    virtual flux::reader<std::uint64_t> item_index() const = 0;
    virtual flux::reader<model::arrangement> arrangement() const = 0;
    virtual flux::reader<model::timeline_state> timeline_state() const = 0;
};

} // namespace zan::osc_api
