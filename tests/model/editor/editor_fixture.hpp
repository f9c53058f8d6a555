#pragma once

#include "model/arrangement/arrangement.hpp"
#include "model/editor/selection.hpp"
#include "model/timeline/expansion.hpp"
#include "model/timeline/time_pos.hpp"
#include "model/timeline/timeline_state.hpp"
#include "util/random_engine.hpp"
#include "util/uuid.hpp"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace zan::model::test {

// Identifiers whose key order is the order of n.
template<typename Id>
Id id(std::uint64_t n)
{
    return Id{ util::uuid{ { n, 0 } } };
}

// A document of `tracks` tracks and sections of 8 beats at 120 bpm (4 s).
// Sections are numbered from 1; `timeline` draws a generated timeline of
// them in the given order.
struct document
{
    arrangement a;
    std::vector<track_id> tracks;

    explicit document(int track_count = 10, int section_count = 3)
    {
        for (int i = 0; i < track_count; ++i) {
            track t;
            t.id = id<track_id>(100 + static_cast<std::uint64_t>(i));
            a.tracks = a.tracks.insert(t);
            a.track_order = a.track_order.push_back(t.id);
            tracks.push_back(t.id);
        }
        for (int i = 1; i <= section_count; ++i) {
            section s;
            s.id = sec(i);
            s.duration = 8.0;
            a.sections = a.sections.insert(s);
            a.section_order = a.section_order.push_back(s.id);
        }
    }

    static section_id sec(int n) { return id<section_id>(static_cast<std::uint64_t>(n)); }

    // A region starting at `beats` of the section, lasting `seconds`.
    region_id add_region(int section_number,
                         int track,
                         double beats,
                         double seconds,
                         std::uint64_t n)
    {
        region r;
        r.id = id<region_id>(n);
        r.audio_id = id<audio_file_id>(n);
        r.start_time = beats;
        r.duration_raw = seconds;
        auto const tid = tracks[static_cast<std::size_t>(track)];
        a.sections = a.sections.update(sec(section_number), [&](section s) {
            auto l = s.regions[tid];
            std::size_t at = 0;
            while (at < l.size() && l[at].start_time < beats)
                ++at;
            s.regions = s.regions.set(tid, l.insert(at, r));
            return s;
        });
        return r.id;
    }

    void set_timeline(std::initializer_list<int> sections)
    {
        a.timeline = {};
        for (int n : sections)
            a.timeline = a.timeline.push_back(sec(n));
    }

    timeline_state timeline() const { return initial_timeline(util::random_engine{}, a); }

    track_set track_ids(std::initializer_list<int> positions) const
    {
        track_set s;
        for (int p : positions)
            s = s.insert(tracks[static_cast<std::size_t>(p)]);
        return s;
    }
};

// A position `beats` into item `index`, which shows section `section`.
inline time_pos at(int section, std::uint64_t index, double beats)
{
    return { document::sec(section), index, beats };
}

// Selections as the variant, for comparing with what edits return.
inline selection cursor_at(track_set tracks, time_pos time, std::int64_t anchor)
{
    return cursor{ std::move(tracks), time, anchor };
}

inline selection range_of(track_set tracks,
                          time_pos start,
                          time_pos end,
                          time_pos anchor,
                          std::int64_t track)
{
    return time_selection{ std::move(tracks), start, end, anchor, track };
}

} // namespace zan::model::test
