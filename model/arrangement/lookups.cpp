/*
 * Answers questions about an arrangement, such as a section's effective tempo or a track's place,
 * and provides the helpers that find or create audio files and tracks. Those that change something
 * take the arrangement by value and return the new one, with the id where the caller needs it. New
 * ids come from the arrangement's own generator, so the returned arrangement must be kept, or the
 * next call would draw the same ids again. Entities live in a table and their sequence in a
 * separate order list.
 */
#include "model/arrangement/lookups.hpp"

#include "model/arrangement/names.hpp"
#include "model/naming.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace zan::model {

bool valid_bpm(double bpm)
{
    return bpm >= min_bpm && bpm <= max_bpm; // false for NaN
}

double get_bpm(arrangement const& a, section const& s)
{
    return s.bpm.value_or(a.bpm);
}

signature get_signature(arrangement const& a, section const& s)
{
    return s.signature.value_or(a.signature);
}

// The result refers either into `forms`, which must then outlive it, or to one shared empty form
// that lasts for the whole program.
form const& form_or_empty(persist::table<form> const& forms, form_id const& id)
{
    static form const empty{};
    auto const* found = forms.find(id);
    return found ? *found : empty;
}

std::int64_t find_track(arrangement const& a, track_id id)
{
    std::int64_t index = 0;
    for (auto const& entry : a.track_order) {
        if (entry == id)
            return index;
        ++index;
    }
    return -1;
}

// With the order A, B, C, D and the ids B and D this gives 1, and `find_last_track` gives 3. An id
// that is not in the order makes the result -1, as `find_track` returns that for it.
std::int64_t find_first_track(arrangement const& a, persist::set<track_id> const& ids)
{
    if (ids.empty())
        return -1;
    auto result = static_cast<std::int64_t>(a.track_order.size()) - 1;
    for (auto const& id : ids)
        result = std::min(result, find_track(a, id));
    return result;
}

std::int64_t find_last_track(arrangement const& a, persist::set<track_id> const& ids)
{
    if (ids.empty())
        return -1;
    std::int64_t result = 0;
    for (auto const& id : ids)
        result = std::max(result, find_track(a, id));
    return result;
}

std::pair<arrangement, audio_file_id> get_or_add_audio(arrangement a, audio_file_path const& path)
{
    // Paths must be equal as they stand to count as the same file. A match returns before an id is
    // drawn, so the generator does not advance.
    for (auto const& [id, existing] : a.audio_files) {
        if (existing == path)
            return { std::move(a), id };
    }
    auto const id = audio_file_id::generate(a.generator);
    a.audio_files = a.audio_files.set(id, path);
    // The table and the order must both get the id; an entry in just one of them would leave the
    // two out of step.
    a.audio_file_order = a.audio_file_order.push_back(id);
    return { std::move(a), id };
}

// A negative index adds nothing and gives a default-constructed id. An index past the end fills
// the gap: with 3 tracks, index 5 adds three and returns the last.
std::pair<arrangement, track_id> get_or_add_track(arrangement a, std::int64_t index)
{
    if (index < 0)
        return { std::move(a), track_id{} };
    // Checked before the loop below, which would otherwise add tracks up to any index it is given.
    if (index >= max_track_count)
        throw std::out_of_range("out of range");
    auto const position = static_cast<std::size_t>(index);
    if (position < a.track_order.size()) {
        // Copied before `a` is moved into the result.
        auto const id = a.track_order[position];
        return { std::move(a), id };
    }
    while (a.track_order.size() <= position)
        a = add_track(std::move(a));
    auto const id = a.track_order[a.track_order.size() - 1];
    return { std::move(a), id };
}

arrangement add_track(arrangement a, std::optional<std::int64_t> index)
{
    auto const id = track_id::generate(a.generator);
    a.tracks = a.tracks.insert(track{ .id = id,
                                      .name = find_new_track_name(a),
                                      .gain = 1.0f,
                                      .panning = 0.0f,
                                      .audio_outputs = default_audio_outputs,
                                      .audio_inputs = default_audio_inputs });
    // A negative index converts to a huge position and so appends.
    auto const position = index ? static_cast<std::size_t>(*index) : a.track_order.size();
    a.track_order = a.track_order.insert(position, id);
    return a;
}

// Copies the track and its lane in each section that has one. `source` must exist. The new id is
// not entered in `track_order`; that is left to the caller.
arrangement duplicate_track(arrangement a, track_id source, track_id new_id)
{
    auto copy = a.tracks.at(source);
    copy.id = new_id;
    copy.name = assign_number_to_name(a.tracks, copy.name);
    a.tracks = a.tracks.insert(std::move(copy));

    // The loop replaces `a.sections`, so it walks a copy taken beforehand.
    auto const sections = a.sections;
    for (auto const& s : sections) {
        auto const* source_lane = s.regions.find(source);
        if (!source_lane)
            continue;
        auto new_lane = lane{};
        for (auto r : *source_lane) {
            // Each copied region gets its own id, so that it can be told apart from the original.
            r.id = region_id::generate(a.generator);
            new_lane = std::move(new_lane).push_back(std::move(r));
        }
        auto changed = s;
        changed.regions = changed.regions.set(new_id, std::move(new_lane));
        a.sections = a.sections.insert(std::move(changed));
    }
    return a;
}

// Joins the names in the given order, so "Verse" and "Chorus" give "Verse + Chorus", or "Verse +
// Chorus (2)" if that is taken. One unknown id makes the whole result empty.
std::string combine_sections_names(arrangement const& a,
                                   persist::flex_vector<section_id> const& ids)
{
    auto combined = std::string{};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        auto const* s = a.sections.find(ids[i]);
        if (!s)
            return {};
        combined += s->name;
        if (i + 1 < ids.size())
            combined += " + ";
    }
    if (is_name_available(a.sections, combined))
        return combined;
    // Each section rules out at most one candidate, so this ends.
    for (std::int64_t n = 2;; ++n) {
        auto candidate = fmt::format("{} ({})", combined, n);
        if (is_name_available(a.sections, candidate))
            return candidate;
    }
}

} // namespace zan::model
