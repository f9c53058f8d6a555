/*
 * Computes the next arrangement from the current one and an action. `do_update` picks a handler by
 * the action's alternative; the arrangement is moved into the helper and comes back changed, and
 * the ids drawn here come from the generator inside it. `update` wraps that step and also runs the
 * timeline cleanup when the section order has changed. Since the value is moved along, whatever a
 * step still needs from it, such as an id, the old order or the global tempo, is copied out first.
 */
#include "model/arrangement/arrangement_action.hpp"

#include "model/arrangement/cleanups.hpp"
#include "model/arrangement/lookups.hpp"
#include "model/arrangement/move_selected_items.hpp"
#include "model/arrangement/names.hpp"
#include "model/arrangement/overloaded.hpp"
#include "model/naming.hpp"
#include "util/log_limiter.hpp"

#include <fmt/format.h>

#include <stdexcept>

namespace zan::model {

namespace {

// Finds the first of equal items. An empty result means the item is not listed, which callers
// treat as a normal case.
template<typename T>
std::optional<std::size_t> position_of(persist::flex_vector<T> const& items, T const& item)
{
    std::size_t i = 0;
    for (auto const& x : items) {
        if (x == item)
            return i;
        ++i;
    }
    return std::nullopt;
}

// Removes one occurrence at most; a list without the item comes back as it was.
template<typename T>
persist::flex_vector<T> erase_first(persist::flex_vector<T> items, T const& item)
{
    if (auto const p = position_of(items, item))
        return std::move(items).erase(*p);
    return items;
}

template<typename T>
persist::flex_vector<T> insert_or_append(persist::flex_vector<T> items,
                                         std::optional<std::uint64_t> index,
                                         T item)
{
    // No index means the end: for 3 items it becomes 3, one past the last.
    auto const at = index.value_or(items.size());
    return std::move(items).insert(at, std::move(item));
}

// Replaces each section standing at the positions of the timeline by
// rule(section). Throws "out of range" for a position past the timeline.
template<typename Rule>
arrangement update_sections(arrangement a, timeline_positions const& positions, Rule rule)
{
    // Positions refer to the timeline, where one section may occur twice, so `rule` can run again
    // on its own result. The rules passed in this code give the same section the second time; a
    // new one must do so too. An entry whose section is not in the table is skipped.
    auto const sequence = a.timeline;
    for (auto const position : positions)
        a.sections = std::move(a.sections).update_if_exists(sequence.at(position), rule);
    return a;
}

// Tempo and signature follow one rule: sections with their own value take the
// new one; any selected section without one (or no selection) makes it the
// arrangement's.
template<typename V>
arrangement change_value(arrangement a,
                         timeline_positions const& positions,
                         V const& value,
                         std::optional<V> section::*own,
                         V arrangement::*global)
{
    // With a global tempo of 120, section A at its own 90 and B without one, setting 100 on both
    // gives A its own 100 and makes the global tempo 100. B still has no value of its own, and an
    // unselected section with its own tempo keeps it.
    auto follows_global = positions.empty();
    a = update_sections(std::move(a), positions, [&](section s) {
        if (s.*own)
            s.*own = value;
        else
            follows_global = true;
        return s;
    });
    // Written only after the walk: `a` has been moved into `update_sections` while the rule runs,
    // so the rule sets a flag instead of touching it.
    if (follows_global)
        a.*global = value;
    return a;
}

template<typename V>
arrangement change_lock(arrangement a,
                        timeline_positions const& positions,
                        bool lock,
                        std::optional<V> section::*own,
                        V arrangement::*global)
{
    // Read before `a` is moved away. Locking at a global 120 gives a section its own 120, so a
    // later global change to 140 passes it by; unlocking drops the own value. A section already in
    // the wanted state is unchanged, and an empty selection changes nothing.
    auto const current = a.*global;
    return update_sections(std::move(a), positions, [&](section s) {
        if (lock && !(s.*own))
            s.*own = current;
        else if (!lock && s.*own)
            (s.*own).reset();
        return s;
    });
}

// Writes the path under the id and keeps audio_file_order naming every
// audio file.
arrangement set_audio_path(arrangement a, audio_file_id id, audio_file_path path)
{
    a.audio_files = std::move(a.audio_files).set(id, std::move(path));
    // An id already listed keeps its place when its path changes, and is never listed twice by
    // this step.
    if (!position_of(a.audio_file_order, id))
        a.audio_file_order = std::move(a.audio_file_order).push_back(id);
    return a;
}

arrangement remove_track(arrangement a, track_id id)
{
    a.track_order = erase_first(std::move(a.track_order), id);
    a.tracks = std::move(a.tracks).erase(id);
    // The loop walks a copy because `a.sections` is replaced inside it.
    auto const sections = a.sections;
    for (auto const& s : sections) {
        // Sections without a lane for this track are not rewritten.
        if (!s.regions.count(id))
            continue;
        auto next = s;
        next.regions = std::move(next.regions).erase(id);
        a.sections = std::move(a.sections).insert(std::move(next));
    }
    return a;
}

arrangement duplicate_tracks(arrangement a, duplicate_tracks_action const& x)
{
    // Counts the copies so that they line up behind the row at the index. With order A, B, C,
    // index 1 and two sources, the copies go to positions 2 and 3, giving A, B, first copy, second
    // copy, C.
    std::uint64_t k = 1;
    for (auto const& source : x.tracks) {
        // Drawn before the next line moves `a`, as the generator is part of it.
        auto const copy = track_id::generate(a.generator);
        a = duplicate_track(std::move(a), source, copy);
        // An index past the end appends; kept from wrapping around.
        auto const at = x.index < a.track_order.size() ? x.index + k : a.track_order.size();
        a.track_order = std::move(a.track_order).insert(at, copy);
        ++k;
    }
    return a;
}

arrangement add_section(arrangement a, std::optional<std::uint64_t> index)
{
    auto s = section{};
    s.id = section_id::generate(a.generator);
    s.name = find_new_section_name(a);
    s.duration = 16.0;
    // Has to be tested before the section is added below. The first section of a document gets a
    // start weight of 100 in the current form; later ones get no weight here.
    if (a.sections.empty() && a.section_order.empty()) {
        a.forms = std::move(a.forms).update_if_exists(a.current_form, [&](form f) {
            f.start_probabilities = std::move(f.start_probabilities).set(s.id, 100.0f);
            return f;
        });
    }
    // The order takes the id before the next line moves `s` into the table.
    a.section_order = insert_or_append(std::move(a.section_order), index, s.id);
    a.sections = std::move(a.sections).insert(std::move(s));
    return a;
}

arrangement delete_section(arrangement a, section_id id)
{
    // Cleaning the forms by an id that names no section would strip real
    // weights: the nil id is also the end of every form.
    if (!a.sections.count(id))
        return a;
    // The timeline is not touched here. `update` runs its cleanup once it sees that the order has
    // changed.
    a.section_order = erase_first(std::move(a.section_order), id);
    a.sections = std::move(a.sections).erase(id);
    a.forms = cleanup_section_probabilities(a.forms, id);
    return a;
}

arrangement delete_sections(arrangement a, timeline_positions const& positions)
{
    // Positions pick timeline entries, but the whole section is deleted. In a timeline A, B, A
    // with positions 0 and 2, the second deletion no longer finds A and returns the arrangement
    // unchanged. A position past the end throws.
    auto const sequence = a.timeline;
    for (auto const position : positions)
        a = delete_section(std::move(a), sequence.at(position));
    return a;
}

arrangement update_region(arrangement a, region_edit const& edit)
{
    auto const& [section, track, index, action] = edit;
    // `s` and `regions` point into `a.sections`, so they must not be used once that table is moved
    // from at the end. An unknown section or a track without a lane leaves the arrangement as it
    // is.
    auto const* s = a.sections.find(section);
    if (!s)
        return a;
    auto const* regions = s->regions.find(track);
    if (!regions)
        return a;
    // A lane index past the lane fails ("out of range") rather than being
    // dropped silently: callers only pass indexes of existing regions.
    auto next = *s;
    // `regions` belongs to the section still in `a`, not to `next`, so the old lane stays readable
    // while `next.regions` is moved from.
    next.regions = std::move(next.regions).set(track, regions->update(index, [&](region r) {
        return update(std::move(r), action);
    }));
    a.sections = std::move(a.sections).insert(std::move(next));
    return a;
}

// Adds the form without selecting it; `current_form` stays as it was, unlike in
// `duplicate_current_form`.
arrangement add_form(arrangement a, std::optional<std::uint64_t> index)
{
    auto f = form{};
    f.id = form_id::generate(a.generator);
    f.name = find_new_form_name(a);
    a.form_order = insert_or_append(std::move(a.form_order), index, f.id);
    a.forms = std::move(a.forms).insert(std::move(f));
    return a;
}

arrangement delete_form(arrangement a, form_id id)
{
    auto const p = position_of(a.form_order, id);
    // The last remaining form cannot be deleted, so a deletion never empties the table. An id
    // missing from the order is ignored too.
    if (a.forms.size() < 2 || !p)
        return a;
    if (id == a.current_form) {
        // The neighbour after it, or before it when it is the last. A form
        // order that lists only this form (others exist outside it) has no
        // neighbour: fail instead of reading before the start.
        auto const last = *p + 1 == a.form_order.size();
        if (last && *p == 0)
            throw std::out_of_range("out of range");
        // With order A, B, C, deleting the current B selects C, and deleting the current C selects
        // B. This reads the order before the form is erased from it, while `*p` and its neighbours
        // still fit.
        a.current_form = a.form_order[last ? *p - 1 : *p + 1];
    }
    a.forms = std::move(a.forms).erase(id);
    a.form_order = std::move(a.form_order).erase(*p);
    return a;
}

arrangement reorder_forms(arrangement a, reorder_forms_action const& x)
{
    // `from` has to name a listed form, while `to` may also be the position behind the last one:
    // with 3 forms, `from` goes up to 2 and `to` up to 3. Anything beyond leaves the order alone.
    if (x.from >= a.form_order.size() || x.to > a.form_order.size())
        return a;
    a.form_order = move_selected_items_to_position(
      persist::set<form_id>{ a.form_order[x.from] }, x.to, a.form_order);
    return a;
}

arrangement duplicate_current_form(arrangement a)
{
    auto const current = a.forms.at(a.current_form);
    auto copy = current;
    copy.id = form_id::generate(a.generator);
    copy.name = assign_number_to_name(a.forms, current.name);
    auto const p = position_of(a.form_order, current.id);
    // Puts the copy right behind its original: position 1 gives 2. When the original is not in the
    // order, the copy goes to the end.
    a.form_order = insert_or_append(
      std::move(a.form_order), p ? std::optional<std::uint64_t>{ *p + 1 } : std::nullopt, copy.id);
    // Selects the copy, taking its id before `copy` is moved into the table.
    a.current_form = copy.id;
    a.forms = std::move(a.forms).insert(std::move(copy));
    return a;
}

// Update-or-insert: an unknown id gets a default form carrying it.
arrangement update_form(arrangement a, form_id id, form_action const& action)
{
    a.forms = std::move(a.forms).update(id, [&](form f) { return update(std::move(f), action); });
    return a;
}

} // namespace

// Applies the action alone, without the cleanup that `update` adds.
arrangement do_update(arrangement a, arrangement_action const& action)
{
    // The handlers capture `a` by reference, so a plain `return a` would copy the arrangement;
    // that is why they return `std::move(a)`.
    return std::visit(
      overloaded{
        [&](change_bpm_action const& x) {
            // Throws before a section or the arrangement has taken the value, whatever the
            // selection.
            if (!valid_bpm(x.bpm))
                throw std::invalid_argument{ fmt::format("invalid bpm: {}", x.bpm) };
            return change_value(std::move(a), x.positions, x.bpm, &section::bpm, &arrangement::bpm);
        },
        [&](change_signature_action const& x) {
            return change_value(
              std::move(a), x.positions, x.signature, &section::signature, &arrangement::signature);
        },
        [&](change_master_gain_action const& x) {
            a.master_gain = x.gain;
            return std::move(a);
        },
        [&](change_master_panning_action const& x) {
            a.master_panning = x.panning;
            return std::move(a);
        },
        [&](change_artist_name_action const& x) {
            a.meta.artist_name = x.name;
            return std::move(a);
        },
        [&](change_track_title_action const& x) {
            a.meta.track_title = x.title;
            return std::move(a);
        },
        [&](change_bpm_lock_action const& x) {
            return change_lock(std::move(a), x.positions, x.lock, &section::bpm, &arrangement::bpm);
        },
        [&](change_signature_lock_action const& x) {
            return change_lock(
              std::move(a), x.positions, x.lock, &section::signature, &arrangement::signature);
        },
        [&](add_audio_action const& x) { return get_or_add_audio(std::move(a), x.path).first; },
        [&](add_recorded_audio_action const& x) {
            return set_audio_path(std::move(a), x.id, x.path);
        },
        [&](remove_audio_action const& x) {
            // Removes the file's path and its place in the order. Regions in the sections are not
            // touched here.
            a.audio_file_order = erase_first(std::move(a.audio_file_order), x.id);
            a.audio_files = std::move(a.audio_files).erase(x.id);
            return std::move(a);
        },
        [&](relink_audio_action const& x) { return set_audio_path(std::move(a), x.id, x.path); },
        [&](relink_audio_files_action const& x) {
            // Only the second path of each pair is stored, and an id not yet known is added to the
            // order as well.
            for (auto const& [id, paths] : x.files)
                a = set_audio_path(std::move(a), id, paths.second);
            return std::move(a);
        },
        [&](add_track_action const& x) { return add_track(std::move(a), x.index); },
        [&](remove_track_action const& x) { return remove_track(std::move(a), x.id); },
        [&](remove_tracks_action const& x) {
            for (auto const& id : x.tracks)
                a = remove_track(std::move(a), id);
            return std::move(a);
        },
        [&](duplicate_tracks_action const& x) { return duplicate_tracks(std::move(a), x); },
        [&](move_track_action const& x) {
            a.track_order = move_item_to_gap(std::move(a.track_order), x.from, x.to);
            return std::move(a);
        },
        [&](add_section_action const& x) { return add_section(std::move(a), x.index); },
        [&](delete_section_action const& x) { return delete_section(std::move(a), x.id); },
        [&](delete_sections_action const& x) { return delete_sections(std::move(a), x.positions); },
        [&](timeline_action const& x) {
            // A bare timeline action comes from outside the editor (a peer,
            // playback), whose position was read from a list that may have
            // changed before this reduction.
            if (auto const* r = std::get_if<replace_timeline_item_action>(&x);
                r && r->position >= a.timeline.size()) {
                // In a timeline of 4 entries, position 4 is already refused. The arrangement is
                // returned unchanged and the refusal goes to the shared limiter.
                refused_timeline_edits().warn(
                  "ignoring the replace of timeline entry {}: the timeline holds {} entries",
                  r->position,
                  a.timeline.size());
                return std::move(a);
            }
            // The timeline reducer owns the sequence while it runs.
            auto sequence = std::move(a.timeline);
            // The reducer also receives `a`, so the moved-from member first gets a defined, empty
            // value; the result replaces it on the next line.
            a.timeline = {};
            a.timeline = update(std::move(sequence), x, a);
            return std::move(a);
        },
        [&](track_edit const& x) {
            // An edit for an unknown track is dropped, whereas `update_form` would create the
            // missing form.
            a.tracks = std::move(a.tracks).update_if_exists(
              x.first, [&](track t) { return update(std::move(t), x.second); });
            return std::move(a);
        },
        [&](arrangement_track_selection_action const& x) {
            a.tracks = update_tracks(std::move(a.tracks), x.action, x.tracks, x.pressed);
            return std::move(a);
        },
        [&](arrangement_track_all_action const& x) {
            // Takes the same route as the selection above, with no selection passed.
            a.tracks = update_tracks(std::move(a.tracks), x.action, std::nullopt, x.pressed);
            return std::move(a);
        },
        [&](section_edit const& x) {
            a.sections = std::move(a.sections).update_if_exists(x.first, [&](section s) {
                return update(std::move(s), x.second);
            });
            return std::move(a);
        },
        [&](region_edit const& x) { return update_region(std::move(a), x); },
        [&](add_form_action const& x) { return add_form(std::move(a), x.index); },
        [&](delete_form_action const& x) { return delete_form(std::move(a), x.id); },
        [&](reorder_forms_action const& x) { return reorder_forms(std::move(a), x); },
        [&](select_form_action const& x) {
            a.current_form = x.id;
            return std::move(a);
        },
        [&](duplicate_current_form_action const&) { return duplicate_current_form(std::move(a)); },
        [&](current_form_action const& x) {
            // Copied out first, because `a` is moved in the same call that needs the id.
            auto const id = a.current_form;
            return update_form(std::move(a), id, x.action);
        },
        [&](specific_form_action const& x) { return update_form(std::move(a), x.id, x.action); },
        [&](device::chain_action const& x) {
            a.master_chain = device::update(std::move(a.master_chain), x);
            return std::move(a);
        },
      },
      action);
}

util::log_limiter& refused_timeline_edits()
{
    // Created on the first call and kept until the program ends, so callers share one limiter and
    // may hold the reference.
    static util::log_limiter limiter{ "refused timeline edits" };
    return limiter;
}

arrangement update(arrangement a, arrangement_action const& action)
{
    // Kept for the comparison below, as `a` is moved into `do_update`.
    auto const order = a.section_order;
    auto r = do_update(std::move(a), action);
    // Compares contents, so adding, deleting or moving a section leads to the cleanup, while an
    // action that leaves the order equal skips it.
    if (!(r.section_order == order)) {
        // Hands the sequence over as the timeline handler does: taken out, emptied, then replaced
        // by the result.
        auto sequence = std::move(r.timeline);
        r.timeline = {};
        r.timeline = update(std::move(sequence), cleanup_timeline_action{}, r);
    }
    return r;
}

} // namespace zan::model
