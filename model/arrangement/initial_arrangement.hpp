#pragma once

#include "model/arrangement/arrangement.hpp"
#include "util/random_engine.hpp"

namespace zan::model {

// The document a new file starts from: one form, one section, two tracks, a
// tempo drawn between 75.0 and 175.0, and the master equaliser and limiter
// bypassed. Every id comes from `engine` (the caller's copy does not advance),
// which then continues as the arrangement's generator, so equal engines give
// equal documents.
arrangement initial_arrangement(util::random_engine engine);

} // namespace zan::model
