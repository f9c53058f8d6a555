/*
 * Runs file drops through the composer's store and checks what the document, the undo history, the
 * cache and the messages hold afterwards. A drop is sent as a step of a gesture; files of unknown
 * length are measured first, and their regions land once that is done. Tests therefore either run
 * the step through or dispatch it alone to act while the measuring is still open. Positions go in
 * as seconds and are read back in beats, at 120 bpm two beats to the second.
 */
#include "model/app/audio_insert.hpp"

#include "model/app/composer_app.hpp"
#include "model/arrangement/lookups.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/model/app/support/composer_store.hpp"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

// Audio dropped on the lanes, driven through the composer's real store with
// real files: files the document does not hold yet land with their regions
// as one undo entry, measured from the files while the cache has not decoded
// them, and an unreadable file is named and left out.
namespace zan::model::test {
namespace {

struct landed_region
{
    // Tests name files and not audio ids, so an expected value can be written down without knowing
    // which id a file was given.
    std::string file;
    std::size_t track = 0;
    double start = 0.0;  // beats
    double length = 0.0; // seconds
    friend bool operator==(landed_region const&, landed_region const&) = default;
};

// GoogleTest prints values through this operator when a comparison fails.
std::ostream& operator<<(std::ostream& os, landed_region const& r)
{
    return os << r.file << " on track " << r.track << " at " << r.start << " beats, " << r.length
              << " s";
}

class audio_insert : public composer_store
{
  protected:
    void SetUp() override
    {
        // One section of eight beats (4 s at 120 bpm), two tracks, no audio.
        run(composer_loaded(composer_document(1, 2, 4), "/doc.zan"));
        write("bass.wav", 1.5);
        write("kick.wav", 0.25);
        // The name says wav but the content is text. The file exists and can be opened yet not
        // read as sound, unlike missing.wav, which is never written.
        std::ofstream{ file("notes.wav") } << "not audio";
    }

    std::string file(std::string const& name) const { return (work() / name).string(); }
    audio_file_path path(std::string const& name) const { return local_file_path{ file(name) }; }

    void write(std::string const& name, double seconds) const
    {
        // 1.5 s gives 72000 frames and 0.25 s gives 12000. Both are whole, and both lengths are
        // exact as doubles, so regions can be compared with ==.
        auto const frames = static_cast<long>(seconds * 48000);
        zan::test::write_sound(file(name),
                               zan::test::tone(frames, 2, 48000),
                               2,
                               48000,
                               SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    }

    // The same seed has to give the same id, since tests call this again to name an earlier
    // gesture, as the cancel of gesture(5) does. Use a new seed for a separate gesture.
    static gesture_id gesture(std::uint32_t seed)
    {
        util::random_engine engine{ seed };
        return gesture_id::generate(engine);
    }

    static history_action step(gesture_id g, edit_regions_action insert)
    {
        return history_record{ gesture_action{ g, edit_action{ std::move(insert) }, 0 } };
    }

    // Every region of the document whose audio has a file, by file name.
    std::vector<landed_region> landed()
    {
        // Regions come out by section, then by track position, then in lane order. The track is
        // the index in track_order and not its id. A region whose audio has no file is skipped, so
        // a missing one shows up as a shorter list.
        auto const a = current_arrangement(app());
        std::vector<landed_region> out;
        for (auto const& s : a.sections)
            for (std::size_t t = 0; t < a.track_order.size(); ++t)
                if (auto const* lane = s.regions.find(a.track_order[t]))
                    for (auto const& r : *lane)
                        if (auto const* p = a.audio_files.find(r.audio_id))
                            out.push_back(
                              landed_region{ p->get_filename(), t, r.start_time, r.duration_raw });
        return out;
    }

    // The map is ordered by id, which says nothing about the names, hence the sort.
    std::vector<std::string> files()
    {
        std::vector<std::string> out;
        for (auto const& [id, p] : current_arrangement(app()).audio_files)
            out.push_back(p.get_filename());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Reads the entry the history stands at, which after an undo need not be the last one stored.
    std::string top_text() { return describe(app().history.snapshots[app().history.index]); }
};

TEST_F(audio_insert, files_new_to_the_document_land_with_their_regions_as_one_undo_entry)
{
    struct row
    {
        char const* label;
        edit_regions_action insert;
        std::vector<landed_region> expected;
        char const* text;
    };
    // A drop at 1.0 s starts at beat 2 and one at 0.5 s at beat 1. In the row, kick.wav begins
    // where bass.wav ends: 0.5 + 1.5 = 2.0 s, which is beat 4. That needs the measured length of
    // the first file.
    std::vector<row> const rows{
        { "one file on track 1 at 1 s",
          add_regions_audio_action{ { path("bass.wav") }, 1, 1.0 },
          { { "bass.wav", 1, 2.0, 1.5 } },
          "Insert audio bass.wav in 1 at 1.00s" },
        { "two files, one per track",
          add_regions_audio_action{ { path("bass.wav"), path("kick.wav") }, 0, 0.5 },
          { { "bass.wav", 0, 1.0, 1.5 }, { "kick.wav", 1, 1.0, 0.25 } },
          "Insert audio bass.wav and 1 others in 0 at 0.50s" },
        { "two files in a row: the second after the first's measured length",
          add_regions_audio_row_action{ { path("bass.wav"), path("kick.wav") }, 1, 0.5 },
          { { "bass.wav", 1, 1.0, 1.5 }, { "kick.wav", 1, 4.0, 0.25 } },
          "Insert audio row bass.wav and 1 others in 1 at 0.50s" },
    };
    // Raised before each use, so the rows use seeds 11, 12 and 13 and no row continues the gesture
    // of another.
    std::uint32_t seed = 10;
    for (auto const& r : rows) {
        auto const entries = app().history.snapshots.size();
        run(step(gesture(++seed), r.insert));
        auto got = landed();
        // landed() lists by track, while the expected regions are given by file name.
        std::sort(
          got.begin(), got.end(), [](auto const& x, auto const& y) { return x.file < y.file; });
        EXPECT_EQ(got, r.expected) << r.label;
        EXPECT_EQ(app().history.snapshots.size(), entries + 1) << r.label;
        EXPECT_EQ(top_text(), r.text) << r.label;
        EXPECT_TRUE(audio_cache_loaded(app().audio_cache)) << r.label << ": the files decode after";
        EXPECT_TRUE(messages().empty()) << r.label;

        // File and region came in as one entry, so a single undo has to remove both.
        run(history_action{ undo_action{} });
        EXPECT_TRUE(files().empty()) << r.label << ": undo left a file";
        EXPECT_TRUE(landed().empty()) << r.label;
        // The next row starts where this one began; redo stays possible.
        run(history_action{ redo_action{} });
        EXPECT_EQ(landed().size(), r.expected.size()) << r.label << " after redo";
        run(history_action{ undo_action{} });
    }
}

TEST_F(audio_insert, a_row_of_the_audio_panel_still_loading_lands_by_its_measured_length)
{
    // The file is added and dropped in one step: its decode has not begun
    // when the drop is reduced.
    auto const id = get_or_add_audio(current_arrangement(app()), path("bass.wav")).second;
    // The id above comes from a call on the arrangement before this add, and the document does not
    // hold the file yet. The add must arrive at the same id, or the drop below would name audio
    // the document lacks.
    store().dispatch(history_action{ history_record{
      edit_action{ arrangement_action{ add_audio_action{ path("bass.wav") } } } } });
    run(step(gesture(2), add_regions_row_action{ { id }, 0, 2.0 }));
    EXPECT_EQ(landed(), (std::vector<landed_region>{ { "bass.wav", 0, 4.0, 1.5 } }));
    EXPECT_EQ(top_text(), "Insert audio row bass.wav in 0 at 2.00s");
}

TEST_F(audio_insert, an_unreadable_file_is_named_and_left_out_of_the_document)
{
    auto const entries = app().history.snapshots.size();
    // The unreadable file comes first in the row on purpose: it takes up no room, so kick.wav
    // still starts at 0.
    run(step(gesture(3),
             add_regions_audio_row_action{ { path("notes.wav"), path("kick.wav") }, 0, 0.0 }));
    EXPECT_EQ(landed(), (std::vector<landed_region>{ { "kick.wav", 0, 0.0, 0.25 } }));
    EXPECT_EQ(files(), std::vector<std::string>{ "kick.wav" });
    EXPECT_EQ(app().history.snapshots.size(), entries + 1);
    auto const shown = messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].type, message_type::error);
    EXPECT_EQ(shown[0].content, "Could not load audio file: " + file("notes.wav"));

    // Nothing readable: nothing is recorded, and every file is named.
    run(step(gesture(4),
             add_regions_audio_action{ { path("notes.wav"), path("missing.wav") }, 1, 0.0 }));
    // The count still stands at the one entry of the drop above.
    EXPECT_EQ(app().history.snapshots.size(), entries + 1);
    EXPECT_EQ(files(), std::vector<std::string>{ "kick.wav" });
    // One message from the first drop and two from this one. notes.wav is reported again, and
    // missing.wav comes last, as in the list of files.
    EXPECT_EQ(messages().size(), 3u);
    EXPECT_EQ(messages().back().content, "Could not load audio file: " + file("missing.wav"));
}

TEST_F(audio_insert, a_gesture_cancelled_while_its_files_are_measured_records_nothing)
{
    auto const entries = app().history.snapshots.size();
    // A header's preview: the pointer leaves the row before the file is read.
    store().dispatch(step(gesture(5), add_regions_audio_action{ { path("bass.wav") }, 0, 0.0 }));
    run(history_action{ cancel_gesture_action{ gesture(5) } });
    // Wait for the measuring to finish before checking. Otherwise the test could pass simply
    // because the late result had not arrived yet.
    zan::test::step_until(loop, store(), [&] { return app().audio_inserts.measuring.empty(); });
    EXPECT_EQ(app().history.snapshots.size(), entries);
    EXPECT_TRUE(files().empty());

    // Both steps of a drop that lands make one entry.
    store().dispatch(step(gesture(6), add_regions_audio_action{ { path("bass.wav") }, 0, 0.0 }));
    // The second step of the same gesture takes the place of the first and does not add to it, so
    // one region is left and not two.
    run(step(gesture(6), add_regions_audio_action{ { path("bass.wav") }, 0, 0.0 }));
    zan::test::step_until(loop, store(), [&] { return app().audio_inserts.measuring.empty(); });
    EXPECT_EQ(app().history.snapshots.size(), entries + 1);
    EXPECT_EQ(landed().size(), 1u);
}

TEST_F(audio_insert, a_file_already_decoded_lands_at_once)
{
    // This first drop brings kick.wav into the cache decoded, so the next one already knows its
    // length.
    run(step(gesture(7), add_regions_audio_action{ { path("kick.wav") }, 0, 0.0 }));
    // Taken after the first drop, so that the log read below holds only what the second one
    // caused.
    auto const first = mark();
    store().dispatch(step(gesture(8), add_regions_audio_action{ { path("kick.wav") }, 1, 1.0 }));
    // A single step is enough only if nothing has to be measured. The log must then hold the
    // record alone, with no other action before or after it.
    store().step();
    EXPECT_EQ(landed().size(), 2u) << "the insertion waited for a measure";
    EXPECT_EQ(reduced(first), std::vector<std::string>{ "record gesture 0" });
}

TEST(audio_insert_measure, a_file_is_measured_from_its_header)
{
    zan::test::temp_folder folder;
    // 66150 frames at 22050 per second are 3 s. One channel and a rate other than 48000 show that
    // both are taken from the file and not assumed.
    zan::test::write_sound(folder.file("mono.flac"),
                           zan::test::tone(22050 * 3, 1, 22050),
                           1,
                           22050,
                           SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    zan::test::write_sound(
      folder.file("empty.wav"), {}, 2, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_DOUBLE_EQ(measure_audio_file(local_file_path{ folder.file("mono.flac") }), 3.0);
    // A valid file without frames is an error and not a length of 0. A folder and a URL throw as
    // well, so a caller has to be ready for the exception.
    EXPECT_THROW(measure_audio_file(local_file_path{ folder.file("empty.wav") }),
                 std::runtime_error);
    EXPECT_THROW(measure_audio_file(local_file_path{ folder.path().string() }), std::runtime_error);
    EXPECT_THROW(measure_audio_file(url_file_path{ "https://example.com/a.wav" }),
                 std::runtime_error);
}

} // namespace
} // namespace zan::model::test
