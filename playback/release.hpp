#pragma once

#include "audio/communicator.hpp"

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

} // namespace zan::playback
