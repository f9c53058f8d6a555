#pragma once

#include "audio/communicator.hpp"
#include "lib/flux/reader.hpp"

#include <memory>
#include <utility>
#include <vector>

namespace zan::dsp {

// User thread: one reader per device parameter, yielding the map's value for the id
// or the default when the map has none. Each reader's value, the current one at once
// and every change after, is posted with its id to the real-time thread, where
// `set_parameter(state->core, id, value)` applies it; the state is never rebuilt.
template <class State, class Map, class Id>
std::vector<flux::reader<double>> feed_parameters(flux::reader<Map> const& map,
                                                  std::vector<std::pair<Id, double>> const& defaults,
                                                  audio::communicator::user_context user,
                                                  std::shared_ptr<State> state)
{
    std::vector<flux::reader<double>> readers;
    readers.reserve(defaults.size());
    for (auto const& [id, fallback] : defaults) {
        auto post = [user, state, id](double value) {
            user.send_rt([state, id, value] { set_parameter(state->core, id, value); });
        };
        auto& r = readers.emplace_back(map.map([id, fallback](Map const& m) {
            auto const* value = m.find(id);
            return value ? *value : fallback;
        }));
        r.watch(post);
        post(r.get());
    }
    return readers;
}

} // namespace zan::dsp
