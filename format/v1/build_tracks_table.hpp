#pragma once

#include "format/v3/track.hpp"
#include "lib/persist/table.hpp"

#include <unordered_map>
#include <vector>

namespace zan::format::v1 {

// Every listed track, followed by a copy of it under the id of each extra
// track made for it, so an extra track sounds like the track it relieves.
persist::table<v3::track> build_tracks_table(
  std::vector<v3::track> const& tracks,
  std::unordered_map<v3::track_id, std::vector<v3::track_id>> const& extra_tracks);

} // namespace zan::format::v1
