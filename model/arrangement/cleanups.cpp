/*
 * Repairs an arrangement whose parts disagree: duplicate audio files, weights, lanes and order
 * entries that name missing entities, and tempos out of range. Each function takes the value,
 * returns a corrected one and puts back just the entries it altered, so untouched parts can stay
 * shared. Loops that rebuild a table walk a copy taken beforehand. Duplicate files, order entries
 * and tempos are reported in the log with the first case and a count, while the weight and lane
 * cleanups work silently.
 */
#include "model/arrangement/cleanups.hpp"

#include "model/arrangement/arrangement.hpp"
#include "model/arrangement/lookups.hpp"
#include "util/log.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace zan::model {

namespace {

// Removes the weights whose section ids `drop` rejects; a form that loses
// nothing is left in place, so a clean table stays shared.
template<typename Drop>
persist::table<form> drop_probabilities(persist::table<form> forms, Drop drop)
{
    // The loop walks this copy because `forms` is moved from and rebuilt inside it.
    auto const original = forms;
    for (auto const& f : original) {
        auto next = f;
        for (auto const& [id, weight] : f.start_probabilities) {
            if (drop(id))
                next.start_probabilities = std::move(next.start_probabilities).erase(id);
        }
        for (auto const& [key, weight] : f.transition_probabilities) {
            // A transition goes when either of its ends is dropped: without B, the pairs (A, B)
            // and (B, A) vanish and (A, A) stays.
            if (drop(key.first) || drop(key.second))
                next.transition_probabilities = std::move(next.transition_probabilities).erase(key);
        }
        // Entries are only ever erased from `next`, so equal sizes prove that nothing changed.
        if (next.start_probabilities.size() != f.start_probabilities.size() ||
            next.transition_probabilities.size() != f.transition_probabilities.size())
            forms = std::move(forms).insert(std::move(next));
    }
    return forms;
}

// The ids that `keep` accepts, in their order; the input itself (its storage
// shared) when it accepts them all.
template<typename T, typename Keep>
persist::flex_vector<T> keep_if(persist::flex_vector<T> const& ids, Keep keep)
{
    // `keep` runs exactly once per id and in list order; drop_missing relies on this, as its
    // predicate counts and remembers ids.
    auto result = persist::flex_vector<T>{};
    for (auto const& id : ids) {
        if (keep(id))
            result = std::move(result).push_back(id);
    }
    // Ids are only left out, never altered or moved, so equal size means equal content.
    return result.size() == ids.size() ? ids : result;
}

} // namespace

// Makes every region that plays a duplicate play the surviving file, then removes the duplicates
// from the table and its order. With ids 3, 5 and 9 on one path, `replaced` holds 5 to 3 and 9 to
// 3.
arrangement cleanup_duplicate_files(arrangement a)
{
    auto by_path = std::unordered_map<audio_file_path, std::set<audio_file_id>>{};
    for (auto const& [id, path] : a.audio_files)
        by_path[path].insert(id);

    auto replaced = std::map<audio_file_id, audio_file_id>{};
    for (auto const& [path, ids] : by_path) {
        // The set is sorted, so the smallest id survives whatever order the hash map yields. It is
        // never empty, since a path enters the map together with its first id.
        auto const survivor = *ids.begin();
        for (auto const& id : ids) {
            if (id != survivor)
                replaced.emplace(id, survivor);
        }
    }
    if (replaced.empty())
        return a;

    // Once for all: a document may name one file thousands of times.
    auto const& [first_from, first_to] = *replaced.begin();
    if (replaced.size() == 1)
        logging::warn("replacing duplicate audio file {} by {}", first_from, first_to);
    else
        logging::warn("replacing duplicate audio file {} by {} and {} more",
                      first_from,
                      first_to,
                      replaced.size() - 1);

    auto const sections = a.sections;
    for (auto const& s : sections) {
        auto next = s;
        auto section_changed = false;
        for (auto const& [track, regions] : s.regions) {
            auto lane_changed = false;
            auto next_lane = regions;
            for (std::size_t i = 0; i < regions.size(); ++i) {
                // An id missing from `replaced` is unique or a survivor, so its region stays as it
                // is.
                auto const found = replaced.find(regions[i].audio_id);
                if (found == replaced.end())
                    continue;
                auto r = regions[i];
                r.audio_id = found->second;
                next_lane = std::move(next_lane).set(i, std::move(r));
                lane_changed = true;
            }
            // Lanes and sections are written back only after a real change, which leaves the
            // others shared.
            if (lane_changed) {
                next.regions = std::move(next.regions).set(track, std::move(next_lane));
                section_changed = true;
            }
        }
        if (section_changed)
            a.sections = std::move(a.sections).insert(std::move(next));
    }
    // The regions already point to survivors at this stage, so erasing leaves none of them with a
    // removed id.
    for (auto const& [from, to] : replaced)
        a.audio_files = std::move(a.audio_files).erase(from);
    // The survivor keeps its own place and does not inherit that of a duplicate: with 9 replaced
    // by 3, the order 9, 4, 3 becomes 4, 3.
    a.audio_file_order =
      keep_if(a.audio_file_order, [&](audio_file_id id) { return !replaced.count(id); });
    return a;
}

// Drops the weights of one section by id alone, so it works whether or not the section is still in
// its table.
persist::table<form> cleanup_section_probabilities(persist::table<form> const& forms, section_id id)
{
    return drop_probabilities(forms, [&](section_id s) { return s == id; });
}

persist::table<form> cleanup_section_probabilities(persist::table<section> const& sections,
                                                   persist::table<form> const& forms)
{
    // The nil id never names a section in the table, yet weights under it are kept, so it has to
    // be exempted before the lookup.
    return drop_probabilities(forms,
                              [&](section_id s) { return !s.is_nil() && !sections.count(s); });
}

persist::flex_vector<section_id> cleanup_section_ids(persist::table<section> const& sections,
                                                     persist::flex_vector<section_id> ids)
{
    return keep_if(ids, [&](section_id id) { return sections.count(id) != 0; });
}

// Removes the lanes of tracks that no longer exist, together with the regions in them.
persist::table<section> cleanup_lanes(persist::table<track> const& tracks,
                                      persist::table<section> sections)
{
    auto const original = sections;
    for (auto const& s : original) {
        auto regions = s.regions;
        for (auto const& [track, lane] : s.regions) {
            if (!tracks.count(track))
                regions = std::move(regions).erase(track);
        }
        // Lanes are only erased here, so a differing size is a sufficient sign of change.
        if (regions.size() != s.regions.size()) {
            auto next = s;
            next.regions = std::move(regions);
            sections = std::move(sections).insert(std::move(next));
        }
    }
    return sections;
}

namespace {

// Counts the drops of one kind, to warn once naming the first dropped id
// and the count: a document may repeat an entry thousands of times.
template<typename Id>
struct dropped_entries
{
    Id first{};
    std::size_t count = 0;

    void add(Id id)
    {
        // The count goes up on each call, but the id is stored on the first one only.
        if (count++ == 0)
            first = id;
    }
    void warn(std::string const& what) const
    {
        // A count of zero logs nothing, so callers may call this unconditionally. Three drops read
        // as the first id "and 2 more".
        if (count == 1)
            logging::warn("{}: {}", what, first);
        else if (count > 1)
            logging::warn("{}: {} and {} more", what, first, count - 1);
    }
};

template<typename Id, typename Table>
persist::flex_vector<Id> drop_missing(persist::flex_vector<Id> const& order,
                                      Table const& table,
                                      char const* kind)
{
    // A repeat would outlive the entry: removing it erases one occurrence.
    std::set<Id> seen;
    // The lookup comes before the repeat check, so a missing id counts as missing each time it
    // occurs. For the order A, B, A, X, X with only A and B in the table, A, B remains, with two
    // missing and one repeated.
    dropped_entries<Id> missing, repeated;
    auto kept = keep_if(order, [&](Id id) {
        if (!table.count(id)) {
            missing.add(id);
            return false;
        }
        // insert reports false for an id seen before, so the first occurrence keeps its place.
        if (!seen.insert(id).second) {
            repeated.add(id);
            return false;
        }
        return true;
    });
    missing.warn(fmt::format("dropping {} without entry from its order", kind));
    repeated.warn(fmt::format("dropping repeated {} from its order", kind));
    return kept;
}

} // namespace

// Works in one direction only: ids without an entry leave the order lists, but entries absent from
// their list are not added to it.
arrangement cleanup_orders(arrangement a)
{
    a.audio_file_order = drop_missing(a.audio_file_order, a.audio_files, "audio file");
    a.track_order = drop_missing(a.track_order, a.tracks, "track");
    a.section_order = drop_missing(a.section_order, a.sections, "section");
    a.form_order = drop_missing(a.form_order, a.forms, "form");
    // A nil id is accepted as no current form. An unknown one is reset to nil rather than moved to
    // another form.
    if (!a.current_form.is_nil() && !a.forms.count(a.current_form)) {
        logging::warn("unknown current form {}", a.current_form);
        a.current_form = {};
    }
    return a;
}

arrangement cleanup_tempos(arrangement a)
{
    std::size_t changed = 0;
    double first_from = 0.0, first_to = 0.0;
    // Returns a valid tempo unchanged; otherwise counts it, remembers the first pair for the log
    // and returns the replacement.
    auto const fix = [&](double bpm, double instead_of_nan) {
        if (valid_bpm(bpm))
            return bpm;
        // NaN needs its own case because its comparisons are all false and std::clamp would hand
        // it back. Infinities are clamped to the nearer limit.
        auto const to = std::isnan(bpm) ? instead_of_nan : std::clamp(bpm, min_bpm, max_bpm);
        if (changed++ == 0)
            std::tie(first_from, first_to) = std::pair{ bpm, to };
        return to;
    };
    // Must run before the sections, which use the repaired a.bpm as their replacement for NaN.
    a.bpm = fix(a.bpm, arrangement{}.bpm);
    auto const original = a.sections;
    for (auto const& s : original) {
        if (!s.bpm || valid_bpm(*s.bpm))
            continue;
        auto next = s;
        // A section without a tempo of its own follows the document's.
        auto const to = fix(*s.bpm, a.bpm);
        // A NaN tempo is removed, so the section follows the arrangement again; `to` then serves
        // only the log. Any other bad value becomes the nearest limit as the section's own tempo.
        next.bpm = std::isnan(*s.bpm) ? std::nullopt : std::optional{ to };
        a.sections = std::move(a.sections).insert(std::move(next));
    }
    if (changed == 1)
        logging::warn(
          "tempo {} bpm is outside {} to {} bpm, using {}", first_from, min_bpm, max_bpm, first_to);
    else if (changed > 1)
        logging::warn("tempo {} bpm is outside {} to {} bpm, using {}, and {} more",
                      first_from,
                      min_bpm,
                      max_bpm,
                      first_to,
                      changed - 1);
    return a;
}

} // namespace zan::model
