/*
 * Inserts each track and then, for each extra id listed under it, a copy that differs in nothing
 * but the id; a track without an entry goes in alone.
 */
#include "format/v1/build_tracks_table.hpp"

namespace zan::format::v1 {

persist::table<v3::track> build_tracks_table(
  std::vector<v3::track> const& tracks,
  std::unordered_map<v3::track_id, std::vector<v3::track_id>> const& extra_tracks)
{
    persist::table<v3::track> table;
    for (auto const& track : tracks) {
        table = std::move(table).insert(track);
        auto const found = extra_tracks.find(track.id);
        if (found == extra_tracks.end())
            continue;
        for (auto const& id : found->second) {
            auto copy = track;
            copy.id = id;
            table = std::move(table).insert(std::move(copy));
        }
    }
    return table;
}

} // namespace zan::format::v1
