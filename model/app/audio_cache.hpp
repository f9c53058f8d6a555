#pragma once

#include "lib/flux/actions.hpp"
#include "lib/flux/deps.hpp"
#include "lib/flux/effect.hpp"
#include "model/app_state/audio_cache.hpp"
#include "model/app_state/messenger.hpp"
#include "model/arrangement/ids.hpp"
#include "util/workers.hpp"

#include <utility>

// The audio cache's reducers, whose effects decode and copy files on the
// worker pool; the table itself lies below, in model/app_state.
namespace zan::model {

using audio_cache_effect =
  flux::effect<flux::actions<audio_cache_action, messenger_action>, flux::ref<util::workers>>;
using audio_cache_context = audio_cache_effect::context_type;

// User thread. Each load of an entry is a generation of its own, and only the
// newest one's start and results count: those for an id the cache no longer
// holds, for another path than its entry names or of an earlier load are
// dropped (a dropped start decodes nothing). The recorder's ok is the
// exception: it adds its takes that way, and moves a decoded take.
std::pair<audio_cache, audio_cache_effect> update(audio_cache cache, audio_cache_action action);

// User thread. Forgets the ids that left `audio_files` and loads the new or
// moved ones, one after another: each load starts once the previous one's
// result has been applied.
std::pair<audio_cache, audio_cache_effect> update_audio_cache(
  audio_cache cache,
  const persist::map<audio_file_id, audio_file_path>& audio_files);

} // namespace zan::model
