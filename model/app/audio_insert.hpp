#pragma once

#include "lib/flux/actions.hpp"
#include "lib/flux/deps.hpp"
#include "lib/flux/effect.hpp"
#include "lib/persist/map.hpp"
#include "model/app/history.hpp"
#include "model/app_state/audio_cache.hpp"
#include "model/app_state/messenger.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/arrangement/audio_file_path.hpp"
#include "model/arrangement/ids.hpp"
#include "util/workers.hpp"

#include <cstddef>
#include <optional>
#include <utility>

// Audio inserted on the lanes whose audio the cache has not decoded (files
// new to the document, rows still loading) is measured first: the files'
// lengths are read on the pool, then one record adds the files and their
// regions together, however long the decoding takes. A file that cannot be
// read is named in a message and left out, so that no file enters the
// document without its region.
namespace zan::model {

// A measured insertion: the record to make, holding the files' lengths and
// none of the unreadable files; none when no file could be read.
struct audio_insert_measured_action
{
    gesture_id gesture;
    std::optional<history_record> record;
    friend bool operator==(audio_insert_measured_action const&,
                           audio_insert_measured_action const&) = default;
};

// The insertions of one gesture being measured, and whether the gesture was
// cancelled meanwhile: the late record of a cancelled gesture is dropped.
struct measuring_inserts
{
    std::size_t count = 0;
    bool cancelled = false;
    friend bool operator==(measuring_inserts const&, measuring_inserts const&) = default;
};

struct audio_inserts
{
    persist::map<gesture_id, measuring_inserts> measuring;
    friend bool operator==(audio_inserts const&, audio_inserts const&) = default;
};

using audio_insert_effect =
  flux::effect<flux::actions<audio_insert_measured_action, messenger_action>,
               flux::ref<util::workers>>;

// Worker threads. The seconds of audio of a file, read from its header where
// it has one; throws for a file that cannot be read or holds no audio.
double measure_audio_file(audio_file_path const& path);

// User thread. For a record of an audio insertion without lengths that names a
// file the cache holds no decoded audio of (in `a`, the current arrangement):
// the effect that measures its files and dispatches the measured record, and
// the inserts with its gesture counted. None for any other record, which is
// recorded as it comes.
std::optional<std::pair<audio_inserts, audio_insert_effect>> measure_audio_insert(
  audio_inserts inserts,
  history_record const& record,
  arrangement const& a,
  audio_cache const& cache);

// User thread. A measured insertion came back: the record to make, none when
// it has none or its gesture was cancelled while it was measured.
std::pair<audio_inserts, std::optional<history_record>> take_measured_insert(
  audio_inserts inserts,
  audio_insert_measured_action const& measured);

// User thread. Marks the gesture cancelled when it is being measured.
audio_inserts cancel_measured_inserts(audio_inserts inserts, gesture_id const& gesture);

} // namespace zan::model
