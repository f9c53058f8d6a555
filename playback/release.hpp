#pragma once

#include "audio/communicator.hpp"
#include "model/arrangement/track.hpp"

#include <utility>

namespace zan::playback {

// Real-time thread: puts a new value in place and lets the async thread free
// the one it replaces, so the audio thread never releases shared storage.
template<typename T>
void replace(T& field, T value, audio::communicator::rt_context rt)
{
    auto old = std::exchange(field, std::move(value));
    rt.send_async([old = std::move(old)] {});
}

// Follows the track of a track processor's state: a new gain or panning ramps
// from the value reached, and the replaced track is freed off the audio thread.
template<typename Reader, typename State>
void watch_track(Reader& track, State s, audio::communicator::user_context user)
{
    track.watch([s, user](model::track const& fresh) {
        // A copy of a const reference would stay const and be copied again.
        user.send_rt(
          [s, fresh = model::track{ fresh }](audio::communicator::rt_context rt) mutable {
              s->gain_from = s->gain;
              s->panning_from = s->panning;
              replace(s->track, std::move(fresh), rt);
          });
    });
}

} // namespace zan::playback
