#pragma once

namespace zan::audio {

// Musical time in beats. A plain double, so that it passes and computes like
// one; a redeclaration with the same type elsewhere in the audio code is fine.
using beats_t = double;

} // namespace zan::audio
