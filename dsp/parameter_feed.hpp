#pragma once

#include "audio/communicator.hpp"
#include "lib/flux/reader.hpp"

#include <memory>
#include <vector>

namespace zan::dsp {

// User thread: one reader per parameter of the device's table, yielding the value the
// device runs with (the stored one, else the default). Each reader's value, the current
// one at once and every change after, is posted with its id to the real-time thread,
// where `set_parameter(state->core, id, value)` applies it; the state is never rebuilt.
template<class Params, class Device, class State>
std::vector<flux::reader<double>> feed_parameters(flux::reader<Device> const& device,
                                                  audio::communicator::user_context user,
                                                  std::shared_ptr<State> state)
{
    std::vector<flux::reader<double>> readers;
    readers.reserve(Params::parameters.size());
    for (auto const& entry : Params::parameters) {
        const auto id = entry.first;
        auto post = [user, state, id](double value) {
            user.send_rt([state, id, value] { set_parameter(state->core, id, value); });
        };
        auto& r =
          readers.emplace_back(device.map([id](Device const& d) { return param_value(d, id); }));
        r.watch(post);
        post(r.get());
    }
    return readers;
}

} // namespace zan::dsp
