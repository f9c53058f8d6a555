#pragma once

#include "lib/persist/array.hpp"
#include "model/app_state/audio_cache.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/arrangement/audio_file_path.hpp"
#include "model/edit/regions_in_transit.hpp"
#include "model/editor/editor.hpp"
#include "model/timeline/timeline_item.hpp"

#include <cstdint>
#include <optional>
#include <utility>

// Dropped audio files become new regions on the track lanes.
namespace zan::model {

using audio_ids = persist::array<audio_file_id>;
using audio_paths = persist::array<audio_file_path>;
// Seconds of audio of each file of an insertion, in the files' order.
using audio_lengths = persist::array<double>;

// A new track below the last selected one (appended when none is), then
// selected.
std::pair<arrangement, editor> add_track_after_selection(arrangement a, editor e);

// A new region of the audio at `start_time` beats, with default values.
region new_region(region_id id,
                  audio_file_id audio,
                  audio::beats_t start_time,
                  double duration_raw,
                  double buffer_start);

// Puts the region into the item's section on the track after clearing the
// beats it covers there; its lane position, or none when the section is gone.
std::optional<std::size_t> insert_region(arrangement& a,
                                         timeline_item const& item,
                                         track_id track,
                                         region const& r);

// One audio file per track from the track at the index on, at `time` seconds
// in the item playing then: each file that is loaded and lasts more than 0.01
// beat after buffer_start (capped at max_duration unless it is 0) makes a
// region; tracks are appended as needed, also for files that make none. A
// negative index counts as the number of tracks. The new regions become the
// selection when there are any. `lengths`, when it holds one length per file,
// gives the files' lengths in place of the cache's decoded audio: a drop
// measures the files it adds, which the cache has not decoded yet.
std::pair<arrangement, editor> add_regions(arrangement a,
                                           editor e,
                                           std::int64_t track_index,
                                           audio_ids const& ids,
                                           double time,
                                           audio_cache const& cache,
                                           double buffer_start,
                                           double max_duration,
                                           audio_lengths const& lengths = {});

// The files one after the other on the track at the index (appended as
// needed, a negative index counting as the number of tracks), from `time`
// on, each in the item playing where it starts. Files that are not loaded or
// hold no audio, and those starting past the timeline, are skipped.
// `lengths` as for add_regions.
std::pair<arrangement, editor> add_regions_row(arrangement a,
                                               editor e,
                                               std::int64_t track_index,
                                               audio_ids const& ids,
                                               double time,
                                               audio_cache const& cache,
                                               audio_lengths const& lengths = {});

// The ids of the files with these paths, adding those the arrangement lacks.
std::pair<arrangement, audio_ids> get_or_add_audios(arrangement a, audio_paths const& paths);

} // namespace zan::model
