#include "model/timeline/timeline_items.hpp"

#include "model/arrangement/lookups.hpp"
#include "model/arrangement/region_queries.hpp"
#include "model/timeline/cheap_ass_diff.hpp"
#include "model/timeline/region_choice.hpp"
#include "util/log.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

namespace zan::model {

namespace {

// Overhangs that have stopped by `time` form a prefix of the list.
overhang_list drop_ended(overhang_list overhangs, double time)
{
    std::size_t ended = 0;
    while (ended < overhangs.size() && overhangs[ended].end <= time)
        ++ended;
    return ended == 0 ? overhangs : overhangs.drop(ended);
}

// A section's length with what sounds past its end, and what does.
using section_tail = std::pair<audio::beats_t, overhang_regions>;

overhang_list add_overhang(overhang_list overhangs,
                           section const& s,
                           section_tail const& tail,
                           std::uint64_t index,
                           double bpm,
                           double start)
{
    overhangs = drop_ended(std::move(overhangs), start);
    auto const& [length, regions] = tail;
    if (length > s.duration) {
        auto const end = length / bpm * 60.0 + start;
        std::size_t at = 0;
        while (at < overhangs.size() && overhangs[at].end <= end)
            ++at;
        overhangs = std::move(overhangs).insert(at, overhang{ start, end, index, regions });
    }
    return overhangs;
}

// The tail an earlier item of the same lanes, length and tempo found, so that
// a resync need not walk to the end of every lane again. Only the lanes that
// overhung are looked at; the others did not, and still do not. Nothing when
// the earlier item does not fit.
std::optional<section_tail> known_tail(section const& s,
                                       double bpm,
                                       timeline_items const& previous,
                                       std::size_t index)
{
    auto const& before = previous[index];
    if (!(before.duration == s.duration && before.bpm == bpm && before.lanes == s.regions))
        return std::nullopt;
    for (auto const& o : before.overhangs) {
        if (o.index != index)
            continue;
        auto total = s.duration;
        for (auto const& [track, cut] : o.regions) {
            auto const* regions = s.regions.find(track);
            auto tail = regions ? lane_overhang(*regions, s.duration, bpm) : std::nullopt;
            if (!tail || !(tail->second == cut))
                return std::nullopt;
            total = std::max(total, tail->first);
        }
        return section_tail{ total, o.regions };
    }
    return section_tail{ s.duration, {} };
}

bool same_item_for_choices(timeline_item const& a, timeline_item const& b)
{
    return a.section_id == b.section_id && a.lanes == b.lanes;
}

timeline_choice fresh_choice(util::random_engine& engine, timeline_item const& item)
{
    return { item.section_id, choose_regions(engine, item.lanes, {}, {}) };
}

} // namespace

overhang_list update_overhangs(overhang_list overhangs,
                               section const& s,
                               std::uint64_t index,
                               double bpm,
                               double start)
{
    return add_overhang(std::move(overhangs), s, duration_with_overhang(s, bpm), index, bpm, start);
}

bool playable_length(double seconds)
{
    return std::isfinite(seconds) && (seconds == 0.0 || seconds >= shortest_playable_seconds);
}

timeline_items make_timeline_items(arrangement const& a,
                                   persist::flex_vector<section_id> const& ids)
{
    return make_timeline_items(a, ids, {});
}

timeline_items make_timeline_items(arrangement const& a,
                                   persist::flex_vector<section_id> const& ids,
                                   timeline_items const& previous)
{
    auto items = timeline_items{};
    auto running = overhang_list{};
    auto t = 0.0;
    // Not the default item, which starts at 0 with no overhangs: expansion
    // goes on from the last item's end and overhangs, so a trailing
    // placeholder keeps both, and keeps later items in time order.
    auto const placeholder = [&](section_id shown) {
        running = drop_ended(std::move(running), t);
        auto item = timeline_item{};
        item.section_id = shown;
        item.start = t;
        item.end = t;
        item.overhangs = running;
        items = std::move(items).push_back(std::move(item));
    };
    // A section recurs on a timeline; its overhang is the same every time.
    auto tails = std::unordered_map<section_id, section_tail>{};
    auto earlier = std::unordered_map<section_id, std::size_t>{};
    for (std::size_t k = previous.size(); k-- > 0;)
        earlier[previous[k].section_id] = k;
    // Every change of the timeline rebuilds its items: each kind of fault is
    // told once per rebuild, however many entries share it, so a long list
    // of them costs one line per change, not one per entry. Entries naming
    // no section were told when they came, and stand in the previous items
    // as placeholders naming none: they are told again only when there are
    // more of them.
    auto told_missing = std::size_t{ 0 };
    for (auto const& item : previous)
        told_missing += item.section_id.is_nil() ? 1 : 0;
    auto missing = std::size_t{ 0 };
    auto first_missing = section_id{};
    auto unplayable = std::size_t{ 0 };
    auto first_unplayable = std::pair<section_id, double>{};
    for (auto const& id : ids) {
        auto const* s = a.sections.find(id);
        if (!s) {
            if (missing++ == 0)
                first_missing = id;
            placeholder(section_id{});
            continue;
        }
        auto const bpm = get_bpm(a, *s);
        auto const seconds = s->duration / bpm * 60.0;
        auto const end = seconds + t;
        if (!playable_length(seconds) || !std::isfinite(end)) {
            if (unplayable++ == 0)
                first_unplayable = { id, seconds };
            placeholder(id);
            continue;
        }
        auto tail = tails.find(id);
        if (tail == tails.end()) {
            auto known = std::optional<section_tail>{};
            if (auto const e = earlier.find(id); e != earlier.end())
                known = known_tail(*s, bpm, previous, e->second);
            tail =
              tails.emplace(id, known ? std::move(*known) : duration_with_overhang(*s, bpm)).first;
        }
        running = add_overhang(std::move(running), *s, tail->second, items.size(), bpm, t);
        items = std::move(items).push_back(
          timeline_item{ id, t, end, s->duration, bpm, get_signature(a, *s), s->regions, running });
        t = end;
    }
    if (missing > told_missing) {
        if (missing == 1)
            logging::warn("section id {} not found, was it removed?", std::string(first_missing));
        else
            logging::warn("section id {} and {} more entries of the timeline not found, were "
                          "they removed?",
                          std::string(first_missing),
                          missing - 1);
    }
    if (unplayable == 1)
        logging::warn("section id {} lasts {} seconds and cannot be played, it stands as an "
                      "empty item",
                      std::string(first_unplayable.first),
                      first_unplayable.second);
    else if (unplayable > 1)
        logging::warn("section id {} lasts {} seconds and cannot be played, it and {} more "
                      "items of the timeline stand as empty items",
                      std::string(first_unplayable.first),
                      first_unplayable.second,
                      unplayable - 1);
    return items;
}

timeline_choices make_timeline_choices(util::random_engine& engine,
                                       timeline_items::iterator first,
                                       timeline_items::iterator last)
{
    auto choices = timeline_choices{};
    for (; first != last; ++first)
        choices = std::move(choices).push_back(fresh_choice(engine, *first));
    return choices;
}

timeline_choices make_timeline_choices(util::random_engine& engine, timeline_items const& items)
{
    return make_timeline_choices(engine, items.begin(), items.end());
}

timeline_choices update_timeline_choices(util::random_engine& engine,
                                         timeline_items old_items,
                                         timeline_items new_items,
                                         timeline_choices choices,
                                         bool fresh_on_change,
                                         timeline_choices const& likes)
{
    // Carrying a list that does not fit the old items could only come out
    // misaligned; refuse before drawing anything.
    if (choices.size() != old_items.size())
        throw std::runtime_error(
          "choices of different size than timeline, bug updating timeline choices!");

    // Position p in the new list: a fresh draw equal to the choice there in
    // `likes` (or, for a changed item, to its old one) takes its storage.
    auto const like_at = [&](std::size_t p) {
        return p < likes.size() ? likes[p].regions : region_set{};
    };
    std::size_t p = 0;
    cheap_ass_diff(
      old_items,
      new_items,
      same_item_for_choices,
      [&](diff_kind kind, std::size_t old_first, std::size_t new_first, std::size_t count) {
          switch (kind) {
              case diff_kind::retained:
                  p += count;
                  break;
              case diff_kind::inserted: {
                  auto fresh = timeline_choices{};
                  for (std::size_t k = 0; k < count; ++k) {
                      auto const& n = new_items[new_first + k];
                      fresh = std::move(fresh).push_back(timeline_choice{
                        n.section_id, choose_regions_like(engine, n.lanes, { like_at(p + k) }) });
                  }
                  choices = choices.take(p) + fresh + choices.drop(p);
                  p += count;
                  break;
              }
              case diff_kind::removed:
                  choices = choices.erase(p, p + count);
                  break;
              case diff_kind::changed:
                  for (std::size_t k = 0; k < count; ++k, ++p) {
                      auto const& o = old_items[old_first + k];
                      auto const& n = new_items[new_first + k];
                      if (o.section_id == n.section_id && !fresh_on_change) {
                          auto kept = choices[p];
                          kept.regions =
                            choose_regions(engine, n.lanes, o.lanes, std::move(kept.regions));
                          choices = std::move(choices).set(p, std::move(kept));
                      } else {
                          auto const& before = choices[p].regions;
                          choices = std::move(choices).set(
                            p,
                            timeline_choice{
                              n.section_id,
                              choose_regions_like(engine, n.lanes, { like_at(p), before }) });
                      }
                  }
                  break;
          }
      });

    auto item = new_items.begin();
    std::size_t k = 0;
    for (auto const& choice : choices) {
        if (choice.section_id != item->section_id)
            logging::warn("choices for differing section ({}), bug updating timeline choices!", k);
        ++item;
        ++k;
    }
    return choices;
}

bool has_new_regions_heuristic(timeline_item const& a, timeline_item const& b)
{
    return a.lanes != b.lanes;
}

} // namespace zan::model
