#pragma once

#include "model/arrangement/arrangement.hpp"
#include "model/timeline/timeline_items.hpp"

#include <cstdint>
#include <vector>

namespace zan::model::test {

inline util::uuid test_uuid(std::uint64_t n, std::uint64_t kind)
{
    return util::uuid{ { n, kind } };
}

// Two sections of 8 beats at 120 bpm, A then B: A from 0 s to 4 s, B from
// 4 s to 8 s; two tracks, with lanes filled by the tests.
struct two_items
{
    arrangement a;
    section_id const A{ test_uuid(1, 1) };
    section_id const B{ test_uuid(2, 1) };
    track_id const track0{ test_uuid(1, 2) };
    track_id const track1{ test_uuid(2, 2) };

    two_items()
    {
        for (auto id : { track0, track1 }) {
            auto t = track{};
            t.id = id;
            a.tracks = a.tracks.insert(t);
            a.track_order = a.track_order.push_back(id);
        }
        for (auto id : { A, B }) {
            auto s = section{};
            s.id = id;
            s.duration = 8.0;
            a.sections = a.sections.insert(s);
            a.section_order = a.section_order.push_back(id);
        }
    }

    // A region of `length` beats at the arrangement's 120 bpm.
    static region make_region(std::uint64_t n, double start, double length)
    {
        auto r = region{};
        r.id = region_id{ test_uuid(n, 3) };
        r.audio_id = audio_file_id{ test_uuid(n, 4) };
        r.start_time = start;
        r.duration_raw = length * 60.0 / 120.0;
        return r;
    }

    void set_lane(section_id s, track_id t, std::vector<region> const& regions)
    {
        a.sections = a.sections.update(s, [&](section sec) {
            sec.regions = sec.regions.set(t, lane{ regions.begin(), regions.end() });
            return sec;
        });
    }

    timeline_items items(std::vector<section_id> const& ids) const
    {
        return make_timeline_items(a, persist::flex_vector<section_id>{ ids.begin(), ids.end() });
    }
    timeline_items items() const { return items({ A, B }); }
};

} // namespace zan::model::test
