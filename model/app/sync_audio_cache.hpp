#pragma once

#include "lib/flux/effect.hpp"
#include "model/app/audio_cache.hpp"
#include "model/arrangement/arrangement.hpp"

#include <utility>

namespace zan::model {

// Brings the cache in line with the audio files of `after`: files that left
// are forgotten and new or moved ones load, after `effect`. Runs after every
// action of a root reducer, so the common case (tables equal, usually by a
// shared root) returns at once.
template<typename Effect>
std::pair<audio_cache, Effect> sync_audio_cache(audio_cache cache,
                                                Effect effect,
                                                const arrangement& before,
                                                const arrangement& after)
{
    if (before.audio_files.size() == after.audio_files.size() &&
        before.audio_files == after.audio_files)
        return { std::move(cache), std::move(effect) };
    auto [next, load] = update_audio_cache(std::move(cache), after.audio_files);
    return { std::move(next),
             Effect{ flux::sequence(std::move(effect), Effect{ std::move(load) }) } };
}

} // namespace zan::model
