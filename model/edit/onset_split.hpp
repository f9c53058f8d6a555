#pragma once

#include "audio/buffer.hpp"
#include "audio/frames.hpp"
#include "lib/persist/array.hpp"
#include "model/app_state/audio_cache.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/editor/editor.hpp"

#include <functional>
#include <utility>

// Splitting selected regions where onset detection finds attacks in the
// audio they play.
namespace zan::model {

using onset_frames = persist::array<audio::frames_t>;

// Onsets in frames from `start` in the `length` frames of the audio from
// there, found with the sensitivity (0 to 1).
using onset_detector = std::function<onset_frames(audio::stereo_buffer const& audio,
                                                  audio::frames_t start,
                                                  audio::frames_t length,
                                                  double sensitivity)>;

// The detector the region reducer uses, one per process: installed once the
// embedded interpreter runs. Until then, or after an empty one, nothing is
// detected. Any thread.
void install_onset_detector(onset_detector detector);
onset_detector installed_onset_detector();

// Cuts each selected region (each once, whichever occurrences pick it) at
// the onsets found in the audio it plays, with the sensitivity 1 - threshold;
// the pieces take fresh ids and, with the regions left whole, become the
// selection. Onsets are taken in order, once each, and only when more than
// 0.01 beat inside the region and after the previous one. Regions whose
// audio is not loaded or shows no onset stay whole. Anything but a region
// selection changes nothing. Throws std::out_of_range ("key not found") for
// a missing section or lane and std::runtime_error("bad region pick!!!")
// for a region no longer in its lane.
std::pair<arrangement, editor> split_by_onsets(arrangement a,
                                               editor e,
                                               double threshold,
                                               audio_cache const& cache,
                                               onset_detector const& detect);

} // namespace zan::model
