/*
 * Applies one timeline edit to a section sequence and supplies its undo text. `update` takes the
 * timeline by value and visits the action: insertions and block moves meet in `insert_at`, while a
 * single move and the clean-up go to helpers from other headers. The result is returned rather
 * than stored, so the caller has to keep it. A new action type needs a branch in both visits, as
 * neither has a catch-all.
 */
#include "model/arrangement/timeline_action.hpp"

#include "model/arrangement/arrangement.hpp"
#include "model/arrangement/cleanups.hpp"
#include "model/arrangement/move_selected_items.hpp"
#include "model/arrangement/overloaded.hpp"
#include "util/log.hpp"

#include <algorithm>

namespace zan::model {

namespace {

// An absent position becomes the size, and a larger one is cut down to it, so `take` and `drop`
// split at the same valid index. With three items, position 9 gives 3: all are taken, none is left
// to drop, and `ids` lands at the end.
timeline insert_at(timeline t, std::optional<std::uint64_t> position, timeline const& ids)
{
    auto const at = std::min<std::uint64_t>(position.value_or(t.size()), t.size());
    return t.take(at) + ids + t.drop(at);
}

// Lifts the items out one by one, then inserts them as a block. Moving {1, 3} to 0 in [A, B, C, D]
// takes B at 1, then D at 3 - 1 = 2, leaving [A, C] and giving [B, D, A, C]. The index shift is
// right only while `positions` iterates in ascending order.
timeline move_items(timeline t, std::uint64_t target, persist::set<std::uint64_t> const& positions)
{
    auto moved = timeline{};
    std::uint64_t taken = 0;
    for (auto const position : positions) {
        // Every erase shrinks `t` by one and raises `taken` by one, so the sum stays the original
        // size. Positions can therefore be checked as the caller counted them; a skipped one
        // leaves `taken` alone.
        if (position >= t.size() + taken) {
            logging::warn("Couldn't get timeline item in position {}", position);
            continue;
        }
        auto const q = position - taken;
        moved = std::move(moved).push_back(t[q]);
        t = std::move(t).erase(q);
        ++taken;
    }
    return insert_at(std::move(t), target, moved);
}

} // namespace

timeline update(timeline t, timeline_action const& action, arrangement const& a)
{
    return std::visit(overloaded{
                        [&](add_timeline_item_action const& x) {
                            return insert_at(std::move(t), x.position, timeline{ x.section });
                        },
                        [&](add_timeline_items_action const& x) {
                            return insert_at(std::move(t), x.position, x.sections);
                        },
                        [&](replace_timeline_item_action const& x) {
                            return std::move(t).set(x.position, x.section);
                        },
                        [&](replace_timeline_items_after_action const& x) {
                            // Written so that the largest position cannot wrap around to 0.
                            auto const keep = x.position < t.size() ? x.position + 1 : t.size();
                            // Position 1 of three items keeps two and returns three; position 7
                            // keeps all three and returns four. An empty timeline ends up holding
                            // just the new section.
                            return t.take(keep).push_back(x.section);
                        },
                        [&](remove_timeline_item_action const& x) {
                            // A position past the end leaves the timeline as it was instead of
                            // throwing.
                            return x.position < t.size() ? std::move(t).erase(x.position) : t;
                        },
                        [&](move_timeline_item_action const& x) {
                            return move_item_to_gap(std::move(t), x.from, x.to);
                        },
                        [&](move_timeline_items_action const& x) {
                            return move_items(std::move(t), x.target, x.positions);
                        },
                        [](clear_timeline_action const&) { return timeline{}; },
                        [](change_timeline_action const& x) { return x.sections; },
                        [&](cleanup_timeline_action const&) {
                            return cleanup_section_ids(a.sections, std::move(t));
                        },
                      },
                      action);
}

std::string describe(timeline_action const& action, arrangement const& /*a*/)
{
    return std::visit(
      overloaded{
        [](add_timeline_item_action const&) { return "Add section to timeline"; },
        [](add_timeline_items_action const&) { return "Add sections to timeline"; },
        [](replace_timeline_item_action const&) { return "Replace sections in timeline"; },
        [](replace_timeline_items_after_action const&) { return "Replace sections in timeline"; },
        [](remove_timeline_item_action const&) { return "Remove section from timeline"; },
        [](move_timeline_item_action const&) { return "Move section in timeline"; },
        [](move_timeline_items_action const&) { return "Move sections in timeline"; },
        [](clear_timeline_action const&) { return "Clear timeline"; },
        [](change_timeline_action const&) { return "Extend timeline for playback"; },
        [](cleanup_timeline_action const&) { return "Cleanup timeline"; },
      },
      action);
}

} // namespace zan::model
