/*
 * Makes a copy of the section at each given timeline position, with new ids for the section and
 * its regions, and lists the new ids in the order they were made. Each copy also takes over its
 * source's start weight and outgoing transitions in the current form.
 */
#include "model/edit/duplicate_sections.hpp"

#include "model/arrangement/form_action.hpp"
#include "model/edit/section_list.hpp"
#include "model/naming.hpp"
#include "util/log.hpp"

#include <stdexcept>

namespace zan::model {

std::pair<arrangement, persist::flex_vector<section_id>> duplicate_sections(
  arrangement a,
  timeline_state const& timeline,
  persist::flex_vector<std::size_t> positions,
  bool should_link_in_matrix)
{
    persist::flex_vector<section_id> made;
    // Positions index the timeline passed in, which the loop does not change, so they keep their
    // meaning while copies are added.
    for (auto const p : positions) {
        if (p >= timeline.ids.size())
            throw std::out_of_range("out of range");
        auto const source_id = timeline.ids[p];
        auto const* found = a.sections.find(source_id);
        if (!found) {
            logging::warn("Couldn't find section with id {}", source_id);
            continue;
        }
        // Copied now: inserting the copy below may move the source.
        auto const source = *found;
        auto copy = source;
        copy.id = section_id::generate(a.generator);
        made = std::move(made).push_back(copy.id);
        // Earlier copies are already in a.sections, so they count when this name is numbered.
        copy.name = assign_number_to_name(a.sections, source.name);
        copy.regions = {};
        for (auto const& [track, lane] : source.regions) {
            model::lane copied;
            for (auto r : lane) {
                r.id = region_id::generate(a.generator);
                copied = std::move(copied).push_back(std::move(r));
            }
            copy.regions = std::move(copy.regions).set(track, std::move(copied));
        }
        a.forms = std::move(a.forms).update_if_exists(a.current_form, [&](form f) {
            if (auto const* weight = f.start_probabilities.find(source.id))
                f.start_probabilities = std::move(f.start_probabilities).set(copy.id, *weight);
            f = copy_transitions_from(std::move(f), source.id, copy.id);
            // Without the link, no transitions into the source are carried over to the copy.
            if (should_link_in_matrix)
                f = copy_transitions_into(std::move(f), source.id, copy.id);
            return f;
        });
        a.sections = std::move(a.sections).insert(copy);
        // Right after the source, so duplicating A twice in the order A, B puts the second copy
        // ahead of the first.
        auto const at = section_position(a.section_order, source.id) + 1;
        a.section_order = std::move(a.section_order).insert(at, copy.id);
    }
    return { std::move(a), std::move(made) };
}

} // namespace zan::model
