#include "model/arrangement/cleanups.hpp"

#include "model/arrangement/arrangement.hpp"

#include <spdlog/spdlog.h>

#include <map>
#include <set>
#include <unordered_map>

namespace zan::model {

namespace {

// Removes the weights whose section ids `drop` rejects; a form that loses
// nothing is left in place, so a clean table stays shared.
template<typename Drop>
persist::table<form> drop_probabilities(persist::table<form> forms, Drop drop)
{
    auto const original = forms;
    for (auto const& f : original) {
        auto next = f;
        for (auto const& [id, weight] : f.start_probabilities) {
            if (drop(id))
                next.start_probabilities = std::move(next.start_probabilities).erase(id);
        }
        for (auto const& [key, weight] : f.transition_probabilities) {
            if (drop(key.first) || drop(key.second))
                next.transition_probabilities = std::move(next.transition_probabilities).erase(key);
        }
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
    auto result = persist::flex_vector<T>{};
    for (auto const& id : ids) {
        if (keep(id))
            result = std::move(result).push_back(id);
    }
    return result.size() == ids.size() ? ids : result;
}

} // namespace

arrangement cleanup_duplicate_files(arrangement a)
{
    auto by_path = std::unordered_map<audio_file_path, std::set<audio_file_id>>{};
    for (auto const& [id, path] : a.audio_files)
        by_path[path].insert(id);

    auto replaced = std::map<audio_file_id, audio_file_id>{};
    for (auto const& [path, ids] : by_path) {
        auto const survivor = *ids.begin();
        for (auto const& id : ids) {
            if (id != survivor)
                replaced.emplace(id, survivor);
        }
    }
    if (replaced.empty())
        return a;

    for (auto const& [from, to] : replaced)
        spdlog::warn("replacing duplicate audio file {} by {}", from, to);

    auto const sections = a.sections;
    for (auto const& s : sections) {
        auto next = s;
        auto section_changed = false;
        for (auto const& [track, regions] : s.regions) {
            auto lane_changed = false;
            auto next_lane = regions;
            for (std::size_t i = 0; i < regions.size(); ++i) {
                auto const found = replaced.find(regions[i].audio_id);
                if (found == replaced.end())
                    continue;
                auto r = regions[i];
                r.audio_id = found->second;
                next_lane = std::move(next_lane).set(i, std::move(r));
                lane_changed = true;
            }
            if (lane_changed) {
                next.regions = std::move(next.regions).set(track, std::move(next_lane));
                section_changed = true;
            }
        }
        if (section_changed)
            a.sections = std::move(a.sections).insert(std::move(next));
    }
    for (auto const& [from, to] : replaced)
        a.audio_files = std::move(a.audio_files).erase(from);
    a.audio_file_order =
      keep_if(a.audio_file_order, [&](audio_file_id id) { return !replaced.count(id); });
    return a;
}

persist::table<form> cleanup_section_probabilities(persist::table<form> const& forms, section_id id)
{
    return drop_probabilities(forms, [&](section_id s) { return s == id; });
}

persist::table<form> cleanup_section_probabilities(persist::table<section> const& sections,
                                                   persist::table<form> const& forms)
{
    return drop_probabilities(forms,
                              [&](section_id s) { return !s.is_nil() && !sections.count(s); });
}

persist::flex_vector<section_id> cleanup_section_ids(persist::table<section> const& sections,
                                                     persist::flex_vector<section_id> ids)
{
    return keep_if(ids, [&](section_id id) { return sections.count(id) != 0; });
}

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
        if (regions.size() != s.regions.size()) {
            auto next = s;
            next.regions = std::move(regions);
            sections = std::move(sections).insert(std::move(next));
        }
    }
    return sections;
}

namespace {

template<typename Id, typename Table>
persist::flex_vector<Id> drop_missing(persist::flex_vector<Id> const& order,
                                      Table const& table,
                                      char const* kind)
{
    // A repeat would outlive the entry: removing it erases one occurrence.
    std::set<Id> seen;
    return keep_if(order, [&](Id id) {
        if (!table.count(id)) {
            spdlog::warn("dropping {} {} without entry from its order", kind, id);
            return false;
        }
        if (!seen.insert(id).second) {
            spdlog::warn("dropping repeated {} {} from its order", kind, id);
            return false;
        }
        return true;
    });
}

} // namespace

arrangement cleanup_orders(arrangement a)
{
    a.audio_file_order = drop_missing(a.audio_file_order, a.audio_files, "audio file");
    a.track_order = drop_missing(a.track_order, a.tracks, "track");
    a.section_order = drop_missing(a.section_order, a.sections, "section");
    a.form_order = drop_missing(a.form_order, a.forms, "form");
    if (!a.current_form.is_nil() && !a.forms.count(a.current_form)) {
        spdlog::warn("unknown current form {}", a.current_form);
        a.current_form = {};
    }
    return a;
}

} // namespace zan::model
