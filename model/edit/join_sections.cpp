/*
 * Builds one section from several by walking the timeline positions in order and appending each
 * section's regions, track by track, to the lanes growing in `joined`. A running beat offset
 * shifts each section behind those before it, and one set of used group numbers spans the whole
 * walk. The result is then entered in the current form, the section order and the section table,
 * while the source sections and the timeline stay as they were.
 */
#include "model/edit/join_sections.hpp"

#include "model/arrangement/form_action.hpp"
#include "model/arrangement/lookups.hpp"
#include "model/arrangement/region_queries.hpp"
#include "model/edit/region_cuts.hpp"
#include "model/edit/region_groups.hpp"
#include "model/edit/section_list.hpp"

#include <map>
#include <set>
#include <stdexcept>

namespace zan::model {
namespace {

section_id id_at(arrangement const& a, std::uint64_t p)
{
    if (p >= a.timeline.size())
        throw std::out_of_range("out of range");
    return a.timeline[p];
}

} // namespace

std::pair<arrangement, section_id> join_sections(
  arrangement a,
  persist::flex_vector<std::uint64_t> const& positions)
{
    // At least one position is required: front, back and later ids[0] are read without a check for
    // an empty list.
    auto const first = a.sections.at(id_at(a, positions.front())).id;
    auto const last = a.sections.at(id_at(a, positions.back())).id;
    persist::flex_vector<section_id> ids;
    lanes joined;
    std::set<int> used;
    audio::beats_t offset = 0.0;
    for (auto const p : positions) {
        auto const id = id_at(a, p);
        ids = std::move(ids).push_back(id);
        auto const s = a.sections.at(id);
        auto const bpm = get_bpm(a, s);
        // Renumbering starts afresh for each section but is shared by its tracks, so a group
        // spanning tracks stays one group, while `used` keeps equal numbers from two sections
        // apart.
        std::map<int, int> remap;
        for (auto const& track : a.track_order) {
            auto const* source = s.regions.find(track);
            if (!source)
                continue;
            auto const* existing = joined.find(track);
            auto out = existing ? *existing : lane{};
            auto const before = out.size();
            for (auto r : *source) {
                // Relies on the lane being ordered by start. A region starting exactly at the
                // section's end is still taken.
                if (r.start_time > s.duration)
                    break;
                // The source sections keep their regions, and a section may be listed twice, so
                // each copy needs its own id.
                r.id = region_id::generate(a.generator);
                r.start_time += offset;
                if (auto const g = r.group.value; g != 0) {
                    auto found = remap.find(g);
                    if (found == remap.end()) {
                        auto const free = next_available_group(used, g);
                        used.insert(free);
                        found = remap.emplace(g, free).first;
                    }
                    r.group.value = found->second;
                }
                out = std::move(out).push_back(std::move(r));
            }
            // An earlier section's last region sounding into this section's
            // first one on the track ends where that one begins.
            if (before > 0 && out.size() > before) {
                auto previous = out[before - 1];
                auto const o = overlapping_part_duration(previous, out[before], bpm);
                // Beats to seconds, as duration_raw is in seconds: an overlap of 2 beats at 120
                // bpm shortens the region by 1 s.
                auto const cut_s = o / bpm * 60.0;
                previous.duration_raw -= cut_s;
                previous = fit_fades_to_cut_end(std::move(previous), cut_s);
                out = std::move(out).set(before - 1, std::move(previous));
            }
            joined = std::move(joined).set(track, std::move(out));
        }
        // With sections of 16 and 8 beats, beat 4 of the second becomes beat 20 and the total is
        // 24.
        offset += s.duration;
    }
    section n;
    n.id = section_id::generate(a.generator);
    n.name = combine_sections_names(a, ids);
    n.duration = offset;
    n.regions = std::move(joined);
    // One shared tempo or signature of the joined sections stays; mixed ones
    // leave the arrangement's in charge.
    auto const shared = [&](auto field) {
        auto const value = a.sections.at(ids[0]).*field;
        for (auto const& id : ids)
            if (a.sections.at(id).*field != value)
                return decltype(value){};
        return value;
    };
    n.bpm = shared(&section::bpm);
    n.signature = shared(&section::signature);

    // Only the current form learns of the new section, and it gets a start weight only if the
    // first section has one there.
    a.forms = std::move(a.forms).update_if_exists(a.current_form, [&](form f) {
        if (auto const* weight = f.start_probabilities.find(first))
            f.start_probabilities = std::move(f.start_probabilities).set(n.id, *weight);
        f = copy_transitions_into(std::move(f), first, n.id);
        return copy_transitions_from(std::move(f), last, n.id);
    });
    a.section_order =
      std::move(a.section_order).insert(section_position(a.section_order, last) + 1, n.id);
    // Saved before `n` is moved into the table, because the return value needs it.
    auto const id = n.id;
    a.sections = std::move(a.sections).insert(std::move(n));
    return { std::move(a), id };
}

} // namespace zan::model
