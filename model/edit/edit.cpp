/*
 * Runs one user edit on an arrangement and its editor as a single step. The variant's current
 * alternative picks the family that does the work, then the editor is synced against the states
 * from before and after, and a region selection is fixed last, on the synced timeline. The undo
 * text is found by the same kind of dispatch.
 */
#include "model/edit/edit.hpp"

#include "model/arrangement/overloaded.hpp"
#include "model/editor/selection_queries.hpp"

namespace zan::model {

std::pair<arrangement, editor> update(arrangement a,
                                      editor e,
                                      edit_action const& action,
                                      audio_cache const& cache,
                                      clipboard_time time)
{
    // The handlers below move out of a and e, so the old values are copied first for sync_editor.
    auto const before = a;
    auto const editor_before = e;
    auto [after, edited] = std::visit(
      overloaded{
        [&](arrangement_action const& x) {
            return std::pair{ update(std::move(a), x), std::move(e) };
        },
        [&](edit_regions_action const& x) {
            return update(std::move(a), std::move(e), x, cache, time);
        },
        [&](edit_selected_sections_action const& x) {
            return update(std::move(a), std::move(e), x);
        },
        [&](edit_selection_action const& x) { return update(std::move(a), std::move(e), x); },
        [&](edit_clipboard_action const& x) { return update(std::move(a), std::move(e), x, time); },
        [&](edit_tracks_action const& x) { return update(std::move(a), std::move(e), x); },
        [&](edit_sections_action const& x) { return update(std::move(a), std::move(e), x); },
        [&](edit_timeline_action const& x) { return update(std::move(a), std::move(e), x); },
      },
      action);
    auto synced = sync_editor(before, editor_before, after, std::move(edited));
    // Whatever the edit did to the lanes, the selection it leaves names each
    // region where it now is, or not at all: the next edit trusts its picks.
    if (auto const* picked = std::get_if<region_selection>(&synced.selection))
        synced.selection = fix_region_selection(after, synced.timeline.items, *picked);
    return { std::move(after), std::move(synced) };
}

std::string describe(edit_action const& action, arrangement const& a)
{
    // The generic lambda picks describe by the family's type, so a new family in the variant
    // compiles only with a matching overload.
    return std::visit([&](auto const& family) { return describe(family, a); }, action);
}

} // namespace zan::model
