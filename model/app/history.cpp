/*
 * Answers questions about an undo history without changing it: what is current, what can be undone
 * or redone, and how entries read as text. Snapshots sit in one sequence with an index for the
 * current one, and their undo and redo links are positions in that sequence. A link to the entry
 * itself means there is nowhere further to go.
 */
#include "model/app/history.hpp"

#include "model/arrangement/initial_arrangement.hpp"
#include "model/arrangement/overloaded.hpp"

#include <fmt/format.h>

namespace zan::model {

bool operator==(snapshot const&, snapshot const&) = default;
bool operator==(history const&, history const&) = default;

// A gesture record keeps its other fields and swaps only the edit; any other kind is replaced
// whole.
history_record with_edit(history_record record, edit_action edit)
{
    if (auto* g = std::get_if<gesture_action>(&record))
        g->edit = std::move(edit);
    else
        record = std::move(edit);
    return record;
}

std::string describe(history_record const& record, arrangement const& a)
{
    return std::visit(
      overloaded{
        [&](edit_action const& x) { return describe(x, a); },
        [&](gesture_action const& x) { return describe(x.edit, a); },
        [](clear_action const&) { return std::string{ "New document" }; },
        [](loaded_action const& x) { return fmt::format("File loaded: {}", x.path); },
        [](saved_action const& x) { return fmt::format("File saved as: {}", x.path); },
        [](restored_action const& x) {
            return fmt::format("Document restored{}{}", x.path.empty() ? "" : ": ", x.path);
        },
      },
      record);
}

// Describes the last record and counts those before it: three records give the last one's text and
// " [2]". The snapshot must hold at least one record, or the index wraps around.
std::string describe(snapshot const& s)
{
    auto text = describe(s.records[s.records.size() - 1], s.arrangement);
    if (s.records.size() >= 2)
        text += fmt::format(" [{}]", s.records.size() - 1);
    return text;
}

std::string current_file_path(history const& h)
{
    return h.snapshots.empty() ? std::string{} : h.snapshots[h.index].file_path;
}

editor const& current_editor(history const& h)
{
    return h.editor;
}

// Returns by value, since an empty history has no snapshot to refer to.
arrangement current_arrangement(history const& h)
{
    return h.snapshots.empty() ? arrangement{} : h.snapshots[h.index].arrangement;
}

bool can_undo(history const& h)
{
    return !h.snapshots.empty() && h.snapshots[h.index].undo != h.index;
}

bool can_redo(history const& h)
{
    return !h.snapshots.empty() && h.snapshots[h.index].redo != h.index;
}

std::pair<arrangement, editor> current_arrangement_and_editor_for_gesture_absolute(
  history const& h,
  gesture_id gesture,
  std::size_t position,
  std::size_t first)
{
    if (h.snapshots.empty())
        return { arrangement{}, h.editor };
    // Steps back over the gesture's consecutive entries; `first` ends at the
    // oldest of them.
    for (;;) {
        // If entries 5, 6 and 7 share the gesture and each undoes to the one before, starting at 7
        // ends with first 5 and position 4, the state before the gesture. A nil gesture stops at
        // once, and the self-link check keeps the loop from running forever.
        auto const& entry = h.snapshots.at(position);
        if (gesture.is_nil() || !(entry.gesture == gesture) || entry.undo == position)
            break;
        first = position;
        position = entry.undo;
    }
    auto const& before = h.snapshots[position];
    if (position == h.index)
        return { before.arrangement, h.editor };
    // The selection comes from the gesture's oldest entry, then the editor is synced from the
    // current arrangement to the earlier one.
    auto e = h.editor;
    if (auto const& selections = h.snapshots[first].selections)
        e.selection = selections->first;
    return { before.arrangement,
             sync_editor(current_arrangement(h), h.editor, before.arrangement, std::move(e)) };
}

history_time system_history_time()
{
    // The clock's own tick varies by platform and may be finer, which needs an explicit cast.
    return std::chrono::time_point_cast<std::chrono::microseconds>(
      std::chrono::system_clock::now());
}

} // namespace zan::model
