#pragma once

#include "audio/frames.hpp"
#include "model/app_state/audio_cache.hpp"
#include "model/arrangement/arrangement.hpp"

#include <cstdint>
#include <map>
#include <utility>

// Cuts the audio of an arrangement down to the stretches its regions use,
// for bundles.
namespace zan::model {

// Closed frame intervals [first, last], kept disjoint: an interval that
// overlaps or touches (first = last + 1) one already there joins it.
class frame_ranges
{
  public:
    void add(audio::frames_t first, audio::frames_t last);

    bool empty() const { return ranges_.empty(); }
    // first to last, in ascending order.
    std::map<std::int64_t, std::int64_t> const& ranges() const { return ranges_; }

  private:
    std::map<std::int64_t, std::int64_t> ranges_;
};

// Where a region is: its section, the track of its lane and its index there.
struct region_path
{
    section_id section;
    track_id track;
    std::uint64_t index = 0;
};

// The sections with the region at `path` playing `audio` from its buffer
// start less `offset` seconds; unchanged when there is no such region.
persist::table<section> replace_region_audio(persist::table<section> sections,
                                             region_path const& path,
                                             audio_file_id audio,
                                             double offset);

// Turns every stretch of decoded audio that regions use into a file of its
// own ("drums.wav" into "drums_1.wav", "drums_2.wav", ... as bundled paths
// beside it), points the regions at them and drops the files no region uses.
// Files without decoded audio, used whole, or used by a region whose
// position cannot be counted in frames stay as they are. Throws when a URL
// file would be cut. Pure; worker threads.
std::pair<arrangement, audio_cache> minimize_audio(arrangement a, audio_cache cache);

} // namespace zan::model
