#pragma once

#include "model/arrangement/arrangement.hpp"
#include "model/timeline/timeline_state.hpp"
#include "osc_api/api.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace zan::osc_api {

// The status of a player. While playing, the walker's item index is taken as
// it is; otherwise the item is found from the time.
osc_api_spec::zan::v1::status get_status(bool playing,
                                         std::chrono::duration<double> time,
                                         std::uint64_t index,
                                         model::arrangement const& a,
                                         model::timeline_state const& timeline);

// Cuts the section names, each at a character boundary, until the status
// encodes to at most max_bytes (the longer name first); true when it had to.
bool fit_in_datagram(osc_api_spec::zan::v1::status& status, std::size_t max_bytes);

} // namespace zan::osc_api
