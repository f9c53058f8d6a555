/*
 * Builds an arrangement of the asked size in memory, drawing every id from the arrangement's own
 * generator. The tracks are made before the sections, because the section loop walks track_order
 * to give each section one lane per track. Each finished section is then stored, added to the
 * order and put on the timeline once. The regions keep their default audio_id, so a caller that
 * wants sound sets it afterwards.
 */
#pragma once

#include "model/arrangement/arrangement.hpp"

#include <string>

namespace zan::bench {

// A large document for the model benchmarks: one form, the given number of
// tracks, and sections whose lanes each hold regions two beats apart;
// every section is on the timeline.
inline model::arrangement large_arrangement(int sections,
                                            int tracks,
                                            int regions_per_lane,
                                            double region_seconds = 1.0)
{
    using namespace zan::model;
    auto a = arrangement{};
    auto f = form{};
    f.id = form_id::generate(a.generator);
    a.forms = a.forms.insert(f);
    a.form_order = a.form_order.push_back(f.id);
    a.current_form = f.id;
    for (int t = 0; t < tracks; ++t) {
        auto const id = track_id::generate(a.generator);
        a.tracks = a.tracks.insert(track{ .id = id, .name = std::to_string(t) });
        a.track_order = a.track_order.push_back(id);
    }
    for (int s = 0; s < sections; ++s) {
        auto sec = section{};
        sec.id = section_id::generate(a.generator);
        sec.name = "section " + std::to_string(s);
        // In beats: with 50 regions per lane the starts run from 0 to 98 and the section lasts
        // 100.
        sec.duration = regions_per_lane * 2.0;
        for (auto const& t : a.track_order) {
            // Filled as a transient and made persistent once, so that appending does not make a
            // new persistent lane for every region.
            auto regions = lane{}.transient();
            for (int r = 0; r < regions_per_lane; ++r) {
                auto reg = region{};
                reg.id = region_id::generate(a.generator);
                reg.start_time = r * 2.0;
                reg.duration_raw = region_seconds;
                regions.push_back(reg);
            }
            sec.regions = sec.regions.set(t, regions.persistent());
        }
        a.sections = a.sections.insert(sec);
        a.section_order = a.section_order.push_back(sec.id);
        a.timeline = a.timeline.push_back(sec.id);
    }
    return a;
}

} // namespace zan::bench
