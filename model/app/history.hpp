#pragma once

#include "lib/flux/effect.hpp"
#include "lib/persist/box.hpp"
#include "lib/persist/vector.hpp"
#include "model/app/audio_cache.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/arrangement/audio_file_path.hpp"
#include "model/arrangement/ids.hpp"
#include "model/document/document.hpp"
#include "model/edit/edit.hpp"
#include "model/editor/editor.hpp"
#include "model/editor/selection.hpp"
#include "util/random_engine.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>

// The undo history of the open document: every recorded state as an entry,
// entries linked into a tree by their undo and redo links, and the live
// editor beside them.
namespace zan::model {

using history_time = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

// One step of a continuous gesture. Mode 0 applies every step to the state
// from before the gesture began; any other mode to the current state.
struct gesture_action
{
    gesture_id gesture;
    edit_action edit;
    std::int32_t mode = 0;
    friend bool operator==(gesture_action const&, gesture_action const&) = default;
};

// The large parts of the records below are boxed: each history entry keeps
// its records, and a record is as large as its largest alternative.

// A new, empty document drawn with the engine.
struct clear_action
{
    persist::box<util::random_engine> generator;
    friend bool operator==(clear_action const&, clear_action const&) = default;
};

struct loaded_action
{
    std::string path;
    persist::box<document_t> document;
    friend bool operator==(loaded_action const&, loaded_action const&) = default;
};

// `shown` is the arrangement that was current when the save began, when the
// save was asked for while one was shown: should another be current when
// the save is recorded, the saved document never takes its place.
struct saved_action
{
    std::string path;
    persist::box<document_t> document;
    std::optional<persist::box<arrangement>> shown;
    friend bool operator==(saved_action const&, saved_action const&) = default;
};

// A document restored from a session backup; the base, when given, is
// recorded first as loaded from `path`.
struct restored_action
{
    std::string path;
    persist::box<document_t> document;
    std::optional<persist::box<document_t>> base;
    friend bool operator==(restored_action const&, restored_action const&) = default;
};

using history_record = std::
  variant<edit_action, gesture_action, clear_action, loaded_action, saved_action, restored_action>;

// The selection before an entry's first record and after its last.
using selection_pair = std::pair<selection, selection>;

struct snapshot
{
    std::size_t undo = 0; // this entry's own position for a root
    std::size_t redo = 0; // this entry's own position when there is nothing to redo
    persist::vector<history_record> records; // oldest first, never empty
    model::arrangement arrangement;          // after the last record
    std::string file_path;
    history_time time{};
    gesture_id gesture;
    std::optional<selection_pair> selections;
    // Defaulted in history.cpp, as is the history's: comparing records
    // builds the comparison of every edit, which readers of the history
    // would otherwise each build again.
    friend bool operator==(snapshot const&, snapshot const&);
};

struct history
{
    persist::vector<snapshot> snapshots;
    std::size_t index = 0;
    model::editor editor; // the live editor; entries keep only selections
    friend bool operator==(history const&, history const&);
};

// The record with `edit` in place of its edit: a gesture step stays a step
// of its gesture, any other record becomes the plain edit.
history_record with_edit(history_record record, edit_action edit);

std::string describe(history_record const& record, arrangement const& a);
// The last record's text with the entry's own arrangement, and " [n]" for
// n earlier records merged into it.
std::string describe(snapshot const& s);

std::string current_file_path(history const& h);
editor const& current_editor(history const& h);
arrangement current_arrangement(history const& h);
bool can_undo(history const& h);
bool can_redo(history const& h);

// The state an absolute gesture step applies to: the current state when the
// gesture starts now, else the state from before the gesture's entry with
// the selection from before the gesture. A nil gesture never matches.
std::pair<arrangement, editor> current_arrangement_and_editor_for_gesture_absolute(
  history const& h,
  gesture_id gesture,
  std::size_t position,
  std::size_t first);

struct undo_action
{
    friend bool operator==(undo_action const&, undo_action const&) = default;
};

struct redo_action
{
    friend bool operator==(redo_action const&, redo_action const&) = default;
};

struct jump_action
{
    std::size_t index = 0;
    friend bool operator==(jump_action const&, jump_action const&) = default;
};

struct record_action
{
    history_record record;
    history_time time{};
    friend bool operator==(record_action const&, record_action const&) = default;
};

// Abandons a gesture: undoes its entry and drops it.
struct cancel_gesture_action
{
    gesture_id gesture;
    friend bool operator==(cancel_gesture_action const&, cancel_gesture_action const&) = default;
};

// Keeps only the current entry.
struct clear_history_action
{
    friend bool operator==(clear_history_action const&, clear_history_action const&) = default;
};

// Points an audio file at the place its take was written instead, in every
// entry that names it, so that undo and redo keep the file. Recorded nowhere.
struct relink_recorded_audio_action
{
    audio_file_id id;
    audio_file_path path;
    friend bool operator==(relink_recorded_audio_action const&,
                           relink_recorded_audio_action const&) = default;
};

using history_action = std::variant<undo_action,
                                    redo_action,
                                    jump_action,
                                    history_record,
                                    record_action,
                                    cancel_gesture_action,
                                    clear_history_action,
                                    editor_action,
                                    relink_recorded_audio_action>;

using history_effect = flux::effect<history_action>;
using history_clock = std::function<history_time()>;

history_time system_history_time();

// Records, merges, undoes, redoes and jumps. A plain record is stamped by
// the clock. The effect is always the no-op; errors of the edit router pass
// through and leave the caller's history as it was.
std::pair<history, history_effect> update(history h,
                                          history_action const& action,
                                          audio_cache const& cache,
                                          history_clock const& clock = system_history_time);

} // namespace zan::model
