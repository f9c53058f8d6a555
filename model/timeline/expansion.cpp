/*
 * Grows a timeline section by section and measures the result. A timeline_state carries the items,
 * the region choices, the generator and the current form from one expansion to the next, and its
 * done flag stops further growth by duration. Expansion by duration draws a section, checks it,
 * and hands it to the single-section overload, which appends to all of the state's lists. A
 * lighter path yields just section ids and their total length. Loops that draw sections are
 * bounded, so sections without length or a form that loops cannot keep them running.
 */
#include "model/timeline/expansion.hpp"

#include "model/arrangement/lookups.hpp"
#include "model/timeline/region_choice.hpp"
#include "model/timeline/section_choice.hpp"
#include "model/timeline/timeline_items.hpp"
#include "util/log.hpp"

#include <fmt/format.h>

#include <cmath>
#include <map>
#include <stdexcept>
#include <string>

namespace zan::model {

namespace {

double section_seconds(arrangement const& a, section const& s)
{
    // Duration over tempo is minutes: 16 at tempo 128 gives 0.125 minutes, or 7.5 seconds.
    return s.duration / get_bpm(a, s) * 60.0;
}

void warn_unplayable(section_id id, double seconds)
{
    logging::warn("section id {} lasts {} seconds and cannot be played, the timeline ends here",
                  std::string(id),
                  seconds);
}

// Counts what the loops of this file must not do forever: appending sections
// without moving on in time, and appending sections at all.
class append_limits
{
  public:
    // False, after logging why, when the loop must stop.
    bool appended(double previous_end, double end)
    {
        // Any progress in time resets the count, so only an unbroken run of sections without
        // length reaches the limit. The comparison is also false for a NaN end, which therefore
        // counts as no progress.
        without_length_ = end > previous_end ? 0 : without_length_ + 1;
        if (without_length_ >= max_sections_without_length) {
            logging::warn("{} sections in a row have no length, the timeline ends here",
                          max_sections_without_length);
            return false;
        }
        // Counts over the life of this object, and callers make a new one per expansion, so a long
        // timeline can still grow over several calls.
        if (++appended_ >= max_sections_per_expansion) {
            logging::warn("{} sections appended at once, the timeline ends here",
                          max_sections_per_expansion);
            return false;
        }
        return true;
    }

  private:
    std::size_t without_length_ = 0;
    std::size_t appended_ = 0;
};

} // namespace

timeline_state expand_timeline(arrangement const& a, timeline_state state, section_id id)
{
    // An unknown id leaves the state as it was, with nothing appended and no random choice made.
    auto const* s = a.sections.find(id);
    if (!s) {
        logging::error("section id {} not found, corrupted document?", std::string(id));
        return state;
    }
    auto const bpm = get_bpm(a, *s);
    // Sections follow each other without gaps: after an item ending at 10, a section of 7.5
    // seconds runs from 10 to 17.5.
    auto const start = state.items.empty() ? 0.0 : state.items.back().end;
    auto const end = s->duration / bpm * 60.0 + start;
    // Must run before the push below: it reads the overhangs of the item that is still last, and
    // the current size is the index the new item will get.
    auto overhangs =
      update_overhangs(state.items.empty() ? overhang_list{} : state.items.back().overhangs,
                       *s,
                       state.items.size(),
                       bpm,
                       start);
    state.items = std::move(state.items)
                    .push_back(timeline_item{ id,
                                              start,
                                              end,
                                              s->duration,
                                              bpm,
                                              get_signature(a, *s),
                                              s->regions,
                                              std::move(overhangs) });
    // Both choices use the state's generator, curr before next. Swapping them would change the
    // timeline that a given generator state leads to.
    state.curr =
      std::move(state.curr)
        .push_back(timeline_choice{ id, choose_regions(state.generator, s->regions, {}, {}) });
    state.next =
      std::move(state.next)
        .push_back(timeline_choice{ id, choose_regions(state.generator, s->regions, {}, {}) });
    // items, curr, next and ids each gain one entry per call, so an index means the same section
    // in all four.
    state.ids = std::move(state.ids).push_back(id);
    return state;
}

timeline_state expand_timeline(arrangement const& a,
                               timeline_state state,
                               double duration,
                               timeline_generation_options options)
{
    if (state.done)
        return state;
    // Without a positive duration the overrun check is off, so that an empty timeline can still
    // receive its first section.
    auto const guard = options.stop_before_overrun && duration > 0.0;
    auto limits = append_limits{};
    std::size_t missing = 0;

    for (;;) {
        auto const last_end = state.items.empty() ? 0.0 : state.items.back().end;
        // Nothing can follow an endless or undefined end: the piece is over.
        if (!std::isfinite(last_end)) {
            logging::warn("the timeline ends at {} seconds, nothing can follow", last_end);
            state.done = true;
            break;
        }
        // An empty timeline gets past this test whatever the duration. Leaving here does not set
        // done, so a later call with a greater duration carries on: with the last end at 30,
        // asking for 30 adds nothing and asking for 31 draws again.
        if (!state.items.empty() && !(duration > last_end))
            break;

        auto const [next, form] =
          choose_section(state.generator, a, state.items, state.form, options);
        // Stored before the checks below, so a form change made by the draw also holds when the
        // drawn section is missing and the loop draws again.
        state.form = form;
        if (!next) {
            state.done = true;
            break;
        }

        auto const* s = a.sections.find(*next);
        if (!s) {
            logging::warn("chosen section could {} not be found, probably dealing with an old "
                          "document with section probabilities for removed sections",
                          std::string(*next));
            // Drawing again can give an existing section, but a form may refer to nothing else,
            // hence the bound on misses in a row.
            if (++missing >= max_missing_section_draws) {
                logging::warn("{} drawn sections in a row were not found, the timeline ends here",
                              missing);
                state.done = true;
                break;
            }
            continue;
        }
        missing = 0;

        auto const seconds = section_seconds(a, *s);
        if (!playable_length(seconds)) {
            warn_unplayable(*next, seconds);
            state.done = true;
            break;
        }
        // An exact fit is accepted: from 20, a section of 10 seconds passes for a duration of 30
        // but ends the timeline for 29. This holds for the first section too, which can leave the
        // timeline done and empty.
        if (guard && seconds + last_end > duration) {
            state.done = true;
            break;
        }

        state = expand_timeline(a, std::move(state), *next);
        // Checked after the append, so the section that reaches a limit stays in the timeline.
        // last_end is a copy taken before the state was moved, and so still holds the previous
        // end.
        if (!limits.appended(last_end, state.items.back().end)) {
            state.done = true;
            break;
        }
    }
    return state;
}

timeline_state initial_timeline(util::random_engine const& engine,
                                arrangement const& a,
                                persist::flex_vector<section_id> ids)
{
    auto state = timeline_state{};
    // The state works on its own copy, so the caller's engine does not advance.
    state.generator = engine;
    // Items come first: the ids are moved away on the next line, and both sets of choices are made
    // from the items.
    state.items = make_timeline_items(a, ids);
    state.ids = std::move(ids);
    state.curr = make_timeline_choices(state.generator, state.items);
    state.next = make_timeline_choices(state.generator, state.items);
    state.form = a.current_form;
    return state;
}

timeline_state initial_timeline(util::random_engine const& engine, arrangement const& a)
{
    return initial_timeline(engine, a, a.timeline);
}

void check_timeline_bounds(arrangement const& a)
{
    if (a.timeline.size() > max_sections_per_expansion)
        throw std::runtime_error{ fmt::format("timeline has too many sections: {}",
                                              a.timeline.size()) };
    // Region counts by section, so a section repeated many times is counted once and then looked
    // up. Its regions still weigh in at each occurrence: 3 regions played 1000 times add 3000.
    std::map<section_id, std::size_t> regions_of;
    std::size_t total = 0;
    for (auto const& id : a.timeline) {
        auto known = regions_of.find(id);
        if (known == regions_of.end()) {
            std::size_t count = 0;
            // An id without a section counts as zero regions and is not an error here.
            if (auto const* s = a.sections.find(id))
                for (auto const& [track, lane] : s->regions)
                    count += lane.size();
            known = regions_of.emplace(id, count).first;
        }
        total += known->second;
        // Tested after each id, so a timeline over the limit is rejected without summing the rest.
        if (total > max_timeline_regions)
            throw std::runtime_error{ fmt::format("timeline has too many regions: more than {}",
                                                  max_timeline_regions) };
    }
}

double timeline_length(timeline_items const& items)
{
    return items.empty() ? 0.0 : items.back().end;
}

double timeline_length_with_overhangs(timeline_items const& items)
{
    if (items.empty())
        return 0.0;
    auto const& last = items.back();
    // Sound can ring on past the last section, but an overhang that ends earlier does not shorten
    // the result.
    return last.overhangs.empty() ? last.end : std::max(last.end, last.overhangs.back().end);
}

bool timeline_finished(timeline_state const& state, double time)
{
    // Reaching the length exactly counts as finished. While done is unset the answer is false at
    // any time, since more sections may follow.
    return state.done && !(time < timeline_length_with_overhangs(state.items));
}

std::pair<persist::flex_vector<section_id>, double>
generate_timeline_ids(util::random_engine& engine, arrangement const& a, double duration)
{
    // The form stays the same for the whole run, unlike in expand_timeline, where a draw can
    // return another one.
    auto const& f = a.forms.at(a.current_form);
    // The engine is taken by reference, so the caller's engine moves on with the draws.
    auto next = choose_start_section(engine, f.start_probabilities);
    auto t = 0.0;
    auto ids = persist::flex_vector<section_id>{};
    auto limits = append_limits{};
    while (next) {
        auto const seconds = section_seconds(a, a.sections.at(*next));
        if (!playable_length(seconds)) {
            warn_unplayable(*next, seconds);
            break;
        }
        // The total does not pass the duration: at 20 with a limit of 30, a section of 15 is left
        // out and 20 is returned.
        if (seconds + t > duration)
            break;
        auto const previous = t;
        t += seconds;
        ids = std::move(ids).push_back(*next);
        if (!limits.appended(previous, t))
            break;
        // The next draw depends on the section just appended; an empty result ends the loop.
        next = choose_next_section(engine, a.section_order, *next, f, {});
    }
    return { std::move(ids), t };
}

double timeline_ids_length(arrangement const& a, persist::flex_vector<section_id> const& ids)
{
    auto t = 0.0;
    // Adds the same lengths in the same order as generate_timeline_ids, so its ids give back the
    // length it returned. Repeated ids count each time.
    for (auto const& id : ids)
        t += section_seconds(a, a.sections.at(id));
    return t;
}

} // namespace zan::model
