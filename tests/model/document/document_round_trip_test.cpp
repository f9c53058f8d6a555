// Seeded, generated documents survive a save and a load: what the first load
// gives comes back from the file its save wrote.

#include "model/document/document_io.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/model/editor/editor_fixture.hpp"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <cstdint>
#include <random>
#include <string>

using namespace zan;
using namespace zan::model;
using model::test::id;

namespace {

// Draws finite values only: NaN never compares equal to itself.
struct generator
{
    // Every draw in a document comes from this one engine, so adding, removing or reordering a
    // draw changes all the values that follow it, in this document and in the later ones.
    std::mt19937_64 rng;
    std::filesystem::path audio_folder;

    // Gives 0 to n - 1. An n of 0 gives 0 instead of dividing by zero, which position() relies on
    // when the drawn timeline is empty.
    std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : rng() % n; }
    double real(double low, double high)
    {
        // The shift keeps 53 bits, as many as a double holds exactly, and the divisor is 2^53, so
        // the fraction is at least 0 and below 1. With low 0 and high 16, a shifted draw of 2^52
        // gives 8.0.
        return low + (high - low) * static_cast<double>(rng() >> 11) / 9007199254740992.0;
    }
    bool coin() { return (rng() & 1) != 0; }
    // One lowercase letter repeated 0 to 7 times: a length of 3 with a letter offset of 2 gives
    // "ccc". A length of 0 gives the empty string, so unnamed items are covered too.
    std::string text() { return std::string(below(8), static_cast<char>('a' + below(26))); }

    // On an item of the timeline: a position past it loads as (nil, 0, 0),
    // which the next load anchors on the first item.
    time_pos position(std::uint64_t sections, std::uint64_t items)
    {
        // The section is drawn apart from the index, so it need not be the section the timeline
        // holds there. With an empty timeline the index is 0.
        return time_pos{ id<section_id>(1 + below(sections)), below(items), real(0.0, 16.0) };
    }

    // Builds the parts in order of dependence: files and tracks first, then the sections whose
    // regions refer to them, then the timeline, form and editor state. Ids count up from 1, so a
    // reference drawn as 1 + below(count) names something that exists.
    document_t document()
    {
        document_t d;
        auto& a = d.arrangement;
        a.generator = util::random_engine{ static_cast<std::uint32_t>(rng()) };
        a.meta = { text(), text() };
        a.bpm = real(30.0, 240.0);
        a.master_gain = static_cast<float>(real(0.0, 2.0));
        a.master_panning = static_cast<float>(real(-1.0, 1.0));

        // At least one file, because each region below draws its audio from 1 to this count.
        auto const files = 1 + below(4);
        for (std::uint64_t f = 1; f <= files; ++f) {
            // The test creates this folder but puts no sounds in it, so the paths must survive the
            // round trip without a file behind them.
            auto const path = (audio_folder / (std::to_string(f) + ".wav")).string();
            a.audio_files = a.audio_files.set(id<audio_file_id>(f), local_file_path{ path });
            a.audio_file_order = a.audio_file_order.push_back(id<audio_file_id>(f));
        }
        auto const tracks = 1 + below(4);
        for (std::uint64_t t = 1; t <= tracks; ++t) {
            track tr;
            tr.id = id<track_id>(t);
            tr.name = text();
            tr.gain = static_cast<float>(real(0.0, 2.0));
            tr.panning = static_cast<float>(real(-1.0, 1.0));
            // A drawn list holds one channel from 0 to 7 and is never empty: an empty list is read
            // back as channels 0 and 1, which would break the comparison with the drawn
            // arrangement. The other tracks keep their default.
            if (coin())
                tr.audio_outputs = channel_list{ static_cast<std::int32_t>(below(8)) };
            a.tracks = a.tracks.insert(tr);
            a.track_order = a.track_order.push_back(tr.id);
        }
        auto const sections = 1 + below(5);
        // Counts on across lanes and sections, so that no two regions of a document share an id.
        std::uint64_t next_region = 1;
        for (std::uint64_t s = 1; s <= sections; ++s) {
            section sec;
            sec.id = id<section_id>(s);
            sec.name = text();
            sec.duration = real(1.0, 32.0);
            if (coin())
                sec.bpm = real(30.0, 240.0);
            for (std::uint64_t t = 1; t <= tracks; ++t) {
                auto lane_regions = lane{};
                double start = 0.0;
                // Draws 0 to 3 regions. A lane that gets none is still stored under its track, so
                // empty lanes take part in the round trip.
                for (auto n = below(4); n > 0; --n) {
                    region r;
                    r.id = id<region_id>(next_region++);
                    r.audio_id = id<audio_file_id>(1 + below(files));
                    r.probability = static_cast<float>(real(0.0, 100.0));
                    r.group = group_desc{ coin(), static_cast<std::int32_t>(below(3)) };
                    // Starts rise by at least 0.5 within a lane, but the duration is drawn
                    // separately: a region at 0 lasting 3 seconds can overlap one at 0.5, and both
                    // can run past a section of 1 second. The round trip has to keep such values
                    // as they are.
                    r.start_time = start;
                    r.duration_raw = real(0.0, 4.0);
                    r.buffer_start = real(0.0, 10.0);
                    r.fade_in_duration = real(0.0, 0.5);
                    r.fade_out_duration = real(0.0, 0.5);
                    r.gain = static_cast<float>(real(0.0, 2.0));
                    r.mute = coin();
                    lane_regions = lane_regions.push_back(r);
                    start += real(0.5, 4.0);
                }
                sec.regions = sec.regions.set(id<track_id>(t), lane_regions);
            }
            a.sections = a.sections.insert(sec);
            a.section_order = a.section_order.push_back(sec.id);
        }
        // Draws 0 to 7 entries, in which a section can repeat or be absent.
        for (auto n = below(8); n > 0; --n)
            a.timeline = a.timeline.push_back(id<section_id>(1 + below(sections)));
        form fm;
        fm.id = id<form_id>(1);
        fm.name = text();
        // Each section gets one start weight and one transition, possibly to itself. The weights
        // are independent draws that need not add up to 1.
        for (std::uint64_t s = 1; s <= sections; ++s) {
            fm.start_probabilities =
              fm.start_probabilities.set(id<section_id>(s), static_cast<float>(real(0.0, 1.0)));
            fm.transition_probabilities = fm.transition_probabilities.set(
              { id<section_id>(s), id<section_id>(1 + below(sections)) },
              static_cast<float>(real(0.0, 1.0)));
        }
        a.forms = a.forms.insert(fm);
        a.form_order = a.form_order.push_back(fm.id);
        // Half of the draws leave the current form nil, so both a set and an unset choice are
        // saved.
        a.current_form = coin() ? fm.id : form_id{};

        auto& e = d.editor;
        e.timeline.generator = util::random_engine{ static_cast<std::uint32_t>(rng()) };
        e.view.offset_x = real(0.0, 1000.0);
        e.view.offset_y = real(0.0, 1000.0);
        e.view.pixels_per_s = real(1.0, 1000.0);
        // Draws 0, 1 or 2 for both modes; an enumerator with a higher value would need a wider
        // range here to be covered.
        e.view.follow = static_cast<follow_mode>(below(3));
        e.view.edit_mode = static_cast<region_edit_mode>(below(3));
        e.view.waveform_zoom = real(0.1, 10.0);
        e.player.start_time = real(0.0, 60.0);
        e.player.loop_duration = real(0.0, 60.0);
        e.player.loop_enabled = coin();
        e.player.certainty = coin();
        e.player.solo = e.player.solo.insert(id<track_id>(1 + below(tracks)));
        auto const tracks_picked = track_set{}.insert(id<track_id>(1 + below(tracks)));
        // Must be read after the timeline is filled, since it limits the item index of the
        // positions below.
        auto const items = a.timeline.size();
        if (coin())
            e.selection = cursor{ tracks_picked, position(sections, items), 0 };
        else
            e.selection = time_selection{ tracks_picked,
                                          position(sections, items),
                                          position(sections, items),
                                          position(sections, items),
                                          0 };
        return d;
    }
};

} // namespace

// The arrangement must come back exactly as drawn on the first load. The editor state is only
// compared between the first and the second load, so the first may adjust what was drawn, but a
// further save and load must change nothing more.
TEST(document_round_trip, generated_documents_come_back_from_their_saved_file)
{
    zan::test::temp_folder folder;
    std::filesystem::create_directories(folder.path() / "audio");
    auto const song = folder.file("song");
    // The fixed seed repeats the same sequence on each run of a build. The engine lives across the
    // loop, so document 7 can only be reached by drawing the seven before it.
    generator g{ std::mt19937_64{ 20261213 }, folder.path() / "audio" };
    auto const level = spdlog::get_level();
    spdlog::set_level(spdlog::level::off);
    for (int i = 0; i < 60; ++i) {
        auto const d = g.document();
        // Both saves write the same path, so the order matters: the first load has to read the
        // drawn document before the second save replaces it.
        save_document(song, d, {}, document_location_none{});
        auto const first = load_document(song, document_location_none{});
        save_document(song, first, {}, document_location_none{});
        auto const second = load_document(song, document_location_none{});

        ASSERT_EQ(first.arrangement, d.arrangement) << "document " << i;
        ASSERT_EQ(second.arrangement, first.arrangement) << "document " << i;
        ASSERT_EQ(second.editor.view, first.editor.view) << "document " << i;
        ASSERT_EQ(second.editor.player, first.editor.player) << "document " << i;
        ASSERT_EQ(second.editor.selection, first.editor.selection) << "document " << i;
        // Drawn afresh from the generator the first load left and its save stored.
        ASSERT_EQ(second.editor.timeline,
                  initial_timeline(first.editor.timeline.generator, first.arrangement))
          << "document " << i;
    }
    spdlog::set_level(level);
}

TEST(document_round_trip, empty_channel_lists_read_as_the_first_two_channels)
{
    zan::test::temp_folder folder;
    auto const song = folder.file("song");
    document_t d;
    track t;
    t.id = id<track_id>(1);
    // Both lists are emptied explicitly, so the test does not depend on what a new track holds by
    // default.
    t.audio_outputs = {};
    t.audio_inputs = {};
    d.arrangement.tracks = d.arrangement.tracks.insert(t);
    d.arrangement.track_order = d.arrangement.track_order.push_back(id<track_id>(1));
    save_document(song, d, {}, document_location_none{});
    auto const loaded = load_document(song, document_location_none{});
    auto const& read = loaded.arrangement.tracks[id<track_id>(1)];
    EXPECT_EQ(read.audio_outputs, (channel_list{ 0, 1 }));
    EXPECT_EQ(read.audio_inputs, (channel_list{ 0, 1 }));
}
