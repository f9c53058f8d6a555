#pragma once

#include "lib/persist/array.hpp"
#include "lib/persist/vector.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/arrangement/audio_file_path.hpp"
#include "model/arrangement/ids.hpp"
#include "model/editor/editor.hpp"
#include "model/editor/track_set.hpp"

#include <string>
#include <utility>

// Finished recordings laid into the lanes of the tracks that recorded them.
namespace zan::model {

// One stretch of a recorded file on the generated timeline.
struct recording_region
{
    audio_file_id audio_id;
    track_set tracks;
    double start = 0.0;  // seconds on the timeline
    double length = 0.0; // seconds
    double offset = 0.0; // seconds into the recorded file

    friend bool operator==(recording_region const&, recording_region const&) = default;
};

// One recorded file and its stretches, in recording order.
struct recorded_regions
{
    persist::array<recording_region> regions;
    audio_file_path path;

    friend bool operator==(recorded_regions const&, recorded_regions const&) = default;
};

struct add_recorded_regions_action
{
    persist::vector<recorded_regions> recordings;

    friend bool operator==(add_recorded_regions_action const&,
                           add_recorded_regions_action const&) = default;
};

// A region of the stretch on each of its tracks still in the track order, in
// the item playing at its start, clearing what lay there. Nothing for a
// stretch past the timeline or of at most 0.01 beat.
arrangement add_recorded_region(arrangement a, editor const& e, recording_region const& r);

// Every stretch of every file, each file then registered under the id of
// its last stretch. The selection stays as it was.
std::pair<arrangement, editor> add_recorded_regions(arrangement a,
                                                    editor e,
                                                    add_recorded_regions_action const& action);

// "Insert recorded audio in A, B at 1.50s": the recording tracks in track
// order and the start of the last stretch.
std::string describe(add_recorded_regions_action const& action, arrangement const& a);

} // namespace zan::model
