#pragma once

#include "model/editor/grid.hpp"
#include "model/editor/snap.hpp"
#include "model/timeline/timeline_state.hpp"
#include "tests/model/editor/editor_fixture.hpp"

#include <gtest/gtest.h>

namespace zan::model::test {

// Timeline 1 2 3 of 4 s items at 120 bpm in 4/4 (one beat is 0.5 s).
// Section 1, track 0: rO at beat 7 for 1 s, sounding 0.5 s into item 1.
// Section 2, track 0: rA 4.5..5 s, rE 5.75..6 s, rB 7..7.25 s (on the
// timeline); track 2: rD 4.5..5.0625 s.
struct snapping : ::testing::Test
{
    document d{ 4, 3 };
    region_id rO = d.add_region(1, 0, 7.0, 1.0, 1);
    region_id rA = d.add_region(2, 0, 1.0, 0.5, 2);
    region_id rE = d.add_region(2, 0, 3.5, 0.25, 3);
    region_id rB = d.add_region(2, 0, 6.0, 0.25, 4);
    region_id rD = d.add_region(2, 2, 1.0, 0.5625, 5);
    timeline_state state;
    grid quarter{ 4, {} };
    grid none{ 0, {} };

    snapping()
    {
        d.set_timeline({ 1, 2, 3 });
        state = d.timeline();
    }

    snap_result on(track_set const& tracks, double t, grid const& g) const
    {
        return snap(g, state, tracks, t);
    }
};

} // namespace zan::model::test
