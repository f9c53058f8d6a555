#pragma once

#include "audio/buffer.hpp"
#include "audio/frames.hpp"
#include "model/edit/onset_split.hpp"

// Onset detection by the Python module "onset_detection".
namespace zan::model {

// The onsets the module's "detect_onsets" finds in the left channel from
// `start` over `length` frames, as frames from `start`. Any Python error
// (module or function missing, a raise, a result that is no numpy array of
// times) is printed and yields no onsets; times with no frame are skipped.
// Runs holding the interpreter's lock.
onset_frames detect_onsets(audio::stereo_buffer const& audio,
                           audio::frames_t start,
                           audio::frames_t length,
                           double sensitivity);

} // namespace zan::model
