#include "model/app/history.hpp"

#include "model/arrangement/initial_arrangement.hpp"
#include "model/arrangement/overloaded.hpp"
#include "model/edit/applied_edit.hpp"

namespace zan::model {
namespace {

// Merges within this window of the entry's last record.
constexpr auto merge_window = std::chrono::microseconds{ 1'000'000 };

struct recorded
{
    arrangement a;
    editor e;
    std::string path;
    gesture_id gesture;
    std::optional<selection_pair> selections;
    bool final = false;
};

snapshot root_entry(std::size_t position, history_record rec, recorded const& r, history_time t)
{
    snapshot s;
    s.undo = position;
    s.redo = position;
    s.records = persist::vector<history_record>{}.push_back(std::move(rec));
    s.arrangement = r.a;
    s.file_path = r.path;
    s.time = t;
    s.gesture = r.gesture;
    return s;
}

bool is_edit(history_record const& r)
{
    return std::holds_alternative<edit_action>(r) || std::holds_alternative<gesture_action>(r);
}

// An edit never merges into a new, loaded, saved or restored document's
// entry, so undo always reaches the document as it was opened or written.
bool edit_stays_apart(history_record const& rec, snapshot const& current)
{
    return is_edit(rec) && !current.records.empty() && !is_edit(current.records.back());
}

// A step of the generated timeline's own gesture: playback drawing the
// timeline longer, recorded after whatever rebuilt it.
bool extends_timeline(history const& h, recorded const& r)
{
    return !r.gesture.is_nil() && r.gesture == h.editor.timeline.gesture;
}

// The single place where entries are made or merged.
history record(history h, history_record rec, recorded r, history_time t)
{
    auto const n = h.snapshots.size();
    // Playback draws the timeline longer after every edit that rebuilt it:
    // within the window of a plain edit the extension joins that edit's
    // entry, or quick edits while playing (a peer's flood of adds) would each
    // leave two entries instead of merging. It does not move the window,
    // which follows the edits alone.
    auto const joins_edit = [&](snapshot const& current) {
        return extends_timeline(h, r) && current.gesture.is_nil() &&
               t - current.time < merge_window;
    };
    if (r.final || h.snapshots.empty()) {
        h.snapshots = persist::vector<snapshot>{}.push_back(root_entry(0, std::move(rec), r, t));
        h.index = 0;
    } else if (auto const& current = h.snapshots[h.index];
               r.path == current.file_path && r.a == current.arrangement) {
        // Nothing changed in the document: only the live editor moves on.
    } else if (r.path != current.file_path) {
        auto entry = root_entry(n, std::move(rec), r, t);
        entry.selections = std::move(r.selections);
        h.snapshots = std::move(h.snapshots).push_back(std::move(entry));
        h.index = n;
    } else if (h.index == n - 1 && !edit_stays_apart(rec, current) &&
               ((r.gesture.is_nil() && current.gesture.is_nil() &&
                 t - current.time < merge_window) ||
                (!r.gesture.is_nil() && r.gesture == current.gesture) || joins_edit(current))) {
        auto const joined = joins_edit(current);
        h.snapshots = h.snapshots.update(h.index, [&](snapshot s) {
            if (joined) {
                // Listed before the edit it follows: the entry still reads
                // as that edit.
                auto const last = s.records.back();
                s.records = s.records.set(s.records.size() - 1, std::move(rec)).push_back(last);
            } else {
                s.records = std::move(s.records).push_back(std::move(rec));
                s.time = t;
            }
            s.arrangement = r.a;
            if (r.selections)
                s.selections = s.selections
                                 ? selection_pair{ s.selections->first, r.selections->second }
                                 : *r.selections;
            return s;
        });
    } else {
        h.snapshots = h.snapshots.update(h.index, [&](snapshot s) {
            s.redo = n;
            return s;
        });
        auto entry = root_entry(n, std::move(rec), r, t);
        entry.undo = h.index;
        entry.selections = std::move(r.selections);
        h.snapshots = std::move(h.snapshots).push_back(std::move(entry));
        h.index = n;
    }
    h.editor = std::move(r.e);
    return h;
}

// Selections before and after an edit, recorded for every family but the
// arrangement's own.
std::optional<selection_pair> selections_of(edit_action const& edit,
                                            editor const& before,
                                            editor const& after)
{
    if (std::holds_alternative<arrangement_action>(edit))
        return std::nullopt;
    return selection_pair{ before.selection, after.selection };
}

history record_edit(history h,
                    history_record rec,
                    edit_action const& edit,
                    std::pair<arrangement, editor> base,
                    gesture_id gesture,
                    history_time t,
                    audio_cache const& cache)
{
    auto const before = base.first;
    auto [a, e] = update(std::move(base.first), base.second, edit, cache, t);
    // The entry names the drag as it was made, snapped and bounded.
    if (auto applied = applied_edit(edit, before, base.second, a))
        rec = with_edit(std::move(rec), std::move(*applied));
    auto selections = selections_of(edit, h.editor, e);
    auto path = current_file_path(h);
    return record(std::move(h),
                  std::move(rec),
                  { std::move(a), std::move(e), std::move(path), gesture, std::move(selections) },
                  t);
}

history record_document(history h,
                        history_record rec,
                        document_t const& d,
                        std::string path,
                        history_time t,
                        bool final)
{
    return record(
      std::move(h), std::move(rec), { d.arrangement, d.editor, std::move(path), {}, {}, final }, t);
}

// Points audio file `id` at `path` in every entry that names it, or with
// `from` given, in those that name it at `from`.
history relink_entries(history h,
                       audio_file_id const& id,
                       audio_file_path const& path,
                       audio_file_path const* from = nullptr)
{
    for (std::size_t i = 0; i < h.snapshots.size(); ++i) {
        auto const* at = h.snapshots[i].arrangement.audio_files.find(id);
        if (!at || *at == path || (from && !(*at == *from)))
            continue;
        h.snapshots = std::move(h.snapshots).update(i, [&](snapshot s) {
            s.arrangement.audio_files = s.arrangement.audio_files.set(id, path);
            return s;
        });
    }
    return h;
}

// A save recorded while another arrangement than the one it began with is
// current: the edits made meanwhile stay current and the saved document
// takes no entry's place. Files the save moved or copied (recordings, a
// collection) are followed wherever entries still name their old place.
// Under the same file nothing is recorded, so the document shows unsaved;
// under another the current arrangement goes there.
history record_outrun_save(history h,
                           history_record rec,
                           saved_action const& x,
                           arrangement const& shown,
                           history_time t)
{
    for (auto const& [id, path] : x.document->arrangement.audio_files)
        if (auto const* before = shown.audio_files.find(id); before && !(*before == path))
            h = relink_entries(std::move(h), id, path, before);
    if (x.path == current_file_path(h))
        return h;
    auto a = current_arrangement(h);
    auto e = h.editor;
    return record(std::move(h), std::move(rec), { std::move(a), std::move(e), x.path, {}, {} }, t);
}

history update_record(history h,
                      history_record const& rec,
                      history_time t,
                      audio_cache const& cache)
{
    return std::visit(
      overloaded{
        [&](edit_action const& x) {
            auto base = std::pair{ current_arrangement(h), h.editor };
            return record_edit(std::move(h), rec, x, std::move(base), {}, t, cache);
        },
        [&](gesture_action const& x) {
            auto base = x.mode == 0 ? current_arrangement_and_editor_for_gesture_absolute(
                                        h, x.gesture, h.index, h.index)
                                    : std::pair{ current_arrangement(h), h.editor };
            return record_edit(std::move(h), rec, x.edit, std::move(base), x.gesture, t, cache);
        },
        [&](clear_action const& x) {
            auto a = initial_arrangement(*x.generator);
            auto e = reset_editor(h.editor, a);
            return record(std::move(h), rec, { std::move(a), std::move(e), {}, {}, {}, true }, t);
        },
        [&](loaded_action const& x) {
            return record_document(std::move(h), rec, *x.document, x.path, t, true);
        },
        [&](saved_action const& x) {
            // The entry keeps the record without the arrangement it was shown with.
            auto kept = saved_action{ x.path, x.document, std::nullopt };
            if (x.shown && !(**x.shown == current_arrangement(h)))
                return record_outrun_save(std::move(h), std::move(kept), x, **x.shown, t);
            return record_document(std::move(h), std::move(kept), *x.document, x.path, t, false);
        },
        [&](restored_action const& x) {
            if (x.base)
                h = record_document(
                  std::move(h), loaded_action{ x.path, *x.base }, **x.base, x.path, t, true);
            return record_document(std::move(h), rec, *x.document, x.path, t, !x.base);
        },
      },
      rec);
}

// Moves to another entry and brings the live editor in line with what it
// shows; `change` sets the index and the selection.
template<typename Change>
history move_to(history h, Change&& change)
{
    auto const before = current_arrangement(h);
    auto const editor_before = h.editor;
    auto edited = h.editor;
    std::forward<Change>(change)(h, edited);
    h.editor = sync_editor(before, editor_before, current_arrangement(h), std::move(edited));
    return h;
}

// Steps back from the current entry to its undo entry, with the selection
// from before it. Undo keeps the entry as the one to redo; a cancelled
// gesture's entry, the last one, is dropped and leaves nothing to redo.
history step_back(history h, bool drop)
{
    return move_to(std::move(h), [drop](history& x, editor& e) {
        auto const old = x.index;
        auto const& entry = x.snapshots[old];
        if (entry.selections)
            e.selection = entry.selections->first;
        auto const target = entry.undo;
        x.index = target;
        if (target == old)
            return;
        auto kept = drop ? x.snapshots.take(old) : x.snapshots;
        x.snapshots = std::move(kept).update(target, [&](snapshot s) {
            s.redo = drop ? target : old;
            return s;
        });
    });
}

history undo(history h)
{
    if (h.snapshots.empty())
        return h;
    return step_back(std::move(h), false);
}

// Makes entry `target` current with the selection after it.
history show_after(history h, std::size_t target)
{
    return move_to(std::move(h), [&](history& x, editor& e) {
        x.index = target;
        if (auto const& selections = x.snapshots[target].selections)
            e.selection = selections->second;
    });
}

history cancel_gesture(history h, gesture_id const& gesture)
{
    if (gesture.is_nil() || h.snapshots.empty() || h.index + 1 != h.snapshots.size() ||
        !(h.snapshots[h.index].gesture == gesture))
        return h;
    return step_back(std::move(h), true);
}

history clear(history h)
{
    if (h.snapshots.empty())
        return h;
    return move_to(std::move(h), [](history& x, editor&) {
        auto kept = x.snapshots[x.index];
        kept.undo = 0;
        kept.redo = 0;
        x.snapshots = persist::vector<snapshot>{}.push_back(std::move(kept));
        x.index = 0;
    });
}

} // namespace

std::pair<history, history_effect> update(history h,
                                          history_action const& action,
                                          audio_cache const& cache,
                                          history_clock const& clock)
{
    auto next = std::visit(
      overloaded{
        [&](undo_action const&) { return undo(std::move(h)); },
        [&](redo_action const&) {
            if (h.snapshots.empty())
                return h;
            auto const target = h.snapshots[h.index].redo;
            return show_after(std::move(h), target);
        },
        [&](jump_action const& x) {
            if (x.index == h.index || x.index >= h.snapshots.size())
                return h;
            return show_after(std::move(h), x.index);
        },
        [&](history_record const& x) { return update_record(std::move(h), x, clock(), cache); },
        [&](record_action const& x) {
            return update_record(std::move(h), x.record, x.time, cache);
        },
        [&](cancel_gesture_action const& x) { return cancel_gesture(std::move(h), x.gesture); },
        [&](clear_history_action const&) { return clear(std::move(h)); },
        [&](editor_action const& x) {
            h.editor = update(std::move(h.editor), x, current_arrangement(h));
            return h;
        },
        [&](relink_recorded_audio_action const& x) {
            return relink_entries(std::move(h), x.id, x.path);
        },
      },
      action);
    return { std::move(next), flux::noop };
}

} // namespace zan::model
