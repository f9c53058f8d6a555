/*
 * Checks the conversion between the model's document and the version-10 stored record, in both
 * directions. The fixture supplies a sample document and a location in a fresh temporary folder,
 * against which file paths are made relative on saving and whole again on loading. Several tests
 * save the sample, spoil a part of it before or after that step, load it and look at what was
 * repaired and which warnings were logged. Other tests cover what saving stamps, a plain round
 * trip, input that must fail, and the field lists the conversion relies on.
 */
#include "model/arrangement/arrangement_action.hpp"
#include "model/arrangement/lookups.hpp"
#include "model/document/v10_mapping.hpp"

#include "model/timeline/expansion.hpp"
#include "tests/model/editor/editor_fixture.hpp"
#include "tests/support/log_capture.hpp"
#include "util/build_info.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>

using namespace zan;
using namespace zan::model;
namespace fs = std::filesystem;
using stored_document = format::v10::document;
using model::test::id;

namespace {

class v10_mapping : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X in place, so it needs a writable string, which afterwards
        // holds the name of the new folder.
        std::string pattern = (fs::temp_directory_path() / "zan-map-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // canonical resolves links on the way to the temporary folder, so the paths built from
        // `root_` all have the same resolved beginning.
        root_ = fs::canonical(pattern);
        fs::create_directories(root_ / "D" / "audio");
        // The document is "song" inside D, so D is the folder that stored paths are relative to.
        location_ = document_location_file{ root_ / "D" / "song" };
    }
    void TearDown() override
    {
        // With an error code remove_all does not throw, so a failed clean-up does not fail the
        // test.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // Two tracks, three sections with a region each, a form, a timeline
    // 1 2 3, a master equaliser setting and a cursor on the second item.
    document_t sample() const
    {
        model::test::document f{ 2, 3 };
        // The last argument is the number of the audio file the region uses; the loop below
        // declares those files.
        f.add_region(1, 0, 0.0, 1.0, 11);
        f.add_region(2, 1, 2.0, 1.0, 12);
        f.add_region(3, 0, 4.0, 1.0, 13);
        f.set_timeline({ 1, 2, 3 });
        auto& a = f.a;
        for (std::uint64_t n : { 11, 12, 13 }) {
            // Only the path is made up; no such file is written, as the conversion works on the
            // paths alone.
            auto const file = (root_ / "D" / "audio" / (std::to_string(n) + ".wav")).string();
            a.audio_files = a.audio_files.set(id<audio_file_id>(n), local_file_path{ file });
            a.audio_file_order = a.audio_file_order.push_back(id<audio_file_id>(n));
        }
        form fm;
        fm.id = id<form_id>(40);
        fm.name = "A";
        // Section 1 alone gets a value, so the map is also checked when it covers only some of the
        // sections.
        fm.start_probabilities = fm.start_probabilities.set(f.sec(1), 0.5f);
        a.forms = a.forms.insert(fm);
        a.form_order = a.form_order.push_back(fm.id);
        a.current_form = fm.id;
        a.master_chain.equaliser.values =
          a.master_chain.equaliser.values.set(device::eq_param_id::hpf_freq, 80.0);
        a.master_chain.limiter.values =
          a.master_chain.limiter.values.set(device::limiter_param_id::input_gain_db, -3.0);

        document_t d;
        // Both values differ from what saving stamps, so a save that merely copied them would be
        // noticed.
        d.version = { 3, 1, 4 };
        d.saved_with_composer_version = "old";
        d.arrangement = a;
        d.editor.view.follow = follow_mode::head;
        d.editor.view.edit_mode = region_edit_mode::gain;
        d.editor.view.pixels_per_s = 77.0;
        d.editor.player.loop_duration = 3.5;
        d.editor.player.solo = d.editor.player.solo.insert(f.tracks[1]);
        // The cursor names no section, only item 1. Loading has to fill the section in from the
        // timeline it draws.
        d.editor.selection = cursor{ {}, time_pos{ {}, 1, 2.5 }, 0 };
        return d;
    }

    stored_document save(document_t const& d) const
    {
        // Converts in memory; no document is written to the folder.
        return format::convert<stored_document>(d, location_);
    }
    document_t load(stored_document const& s) const
    {
        return format::convert<document_t>(s, location_);
    }

    fs::path root_;
    document_location location_;
};

template<typename Fn>
void expect_runtime_error(Fn&& fn, std::string const& text)
{
    // The message must match in full. An exception of another type is not caught here and fails
    // the test by itself.
    try {
        fn();
        ADD_FAILURE() << "no exception, expected " << text;
    } catch (std::runtime_error const& e) {
        EXPECT_EQ(std::string{ e.what() }, text);
    }
}

} // namespace

TEST_F(v10_mapping, save_stamps_the_current_version_and_build_and_stores_names)
{
    auto const s = save(sample());
    EXPECT_EQ(s.version, (format::version{ 10, 0, 0 }));
    EXPECT_EQ(s.saved_with_composer_version, git_commit_hash());
    // root/D/audio/12.wav is stored relative to D. The stored identifier is a type of its own that
    // wraps the same value.
    EXPECT_EQ(
      s.arrangement.audio_files.at(format::v3::audio_file_id{ id<audio_file_id>(12).value }),
      "audio/12.wav");
    EXPECT_EQ(s.arrangement.master_chain.equaliser.values.at("hpf_freq"), 80.0);
    EXPECT_EQ(s.arrangement.master_chain.limiter.values.at("input_gain_db"), -3.0);
    // Only the parameter that was set is stored; the others are not written out with their
    // defaults.
    EXPECT_EQ(s.arrangement.master_chain.equaliser.values.size(), 1u);
    EXPECT_EQ(s.editor.view.follow, format::v3::follow_mode::head);
    EXPECT_EQ(s.editor.view.edit_mode, format::v7::region_edit_mode::gain);
    EXPECT_EQ(s.arrangement.timeline.ids.size(), 3u);
}

TEST_F(v10_mapping, save_then_load_gives_the_document_back_with_a_fresh_timeline)
{
    auto const d = sample();
    auto const s = save(d);
    auto const loaded = load(s);

    // Loading copies what the stored document declares.
    EXPECT_EQ(loaded.version, (format::version{ 10, 0, 0 }));
    EXPECT_EQ(loaded.saved_with_composer_version, git_commit_hash());
    EXPECT_EQ(loaded.arrangement, d.arrangement);
    EXPECT_EQ(loaded.editor.view, d.editor.view);
    EXPECT_EQ(loaded.editor.player, d.editor.player);
    EXPECT_EQ(loaded.editor.clipboard, clipboard{});
    // The timeline is drawn anew from the stored engine. The same engine and arrangement give the
    // same draw, so the expected value can be computed here.
    EXPECT_EQ(loaded.editor.timeline, initial_timeline(d.editor.timeline.generator, d.arrangement));
    // The cursor's section comes from the second item of the drawn timeline.
    auto const& c = std::get<cursor>(loaded.editor.selection);
    // Stops the test before items[1] is read from a shorter timeline.
    ASSERT_GT(loaded.editor.timeline.items.size(), 1u);
    EXPECT_EQ(c.time.section_id, loaded.editor.timeline.items[1].section_id);
    EXPECT_EQ(c.time.index, 1u);
    EXPECT_EQ(c.time.beats, 2.5);

    // A second save writes the same records; only the engine has moved on,
    // having drawn the timeline.
    auto again = save(loaded);
    EXPECT_EQ(again.editor.timeline.generator, loaded.editor.timeline.generator);
    // Puts the first save's engine back so that the comparison below covers all the other fields.
    again.editor.timeline.generator = s.editor.timeline.generator;
    EXPECT_EQ(again, s);
}

TEST_F(v10_mapping, load_repairs_references_and_merges_equal_paths)
{
    auto s = save(sample());
    auto& a = s.arrangement;
    // File 13 names the same file as 12; the regions of 13 follow to 12.
    auto const f12 = format::v3::audio_file_id{ id<audio_file_id>(12).value };
    auto const f13 = format::v3::audio_file_id{ id<audio_file_id>(13).value };
    // Now two identifiers have the same stored path, and loading has to keep one of them and move
    // the other's regions over.
    a.audio_files = a.audio_files.set(f13, a.audio_files.at(f12));
    // This and the following lines add entries that name nothing, each at the end of its list.
    // Loading must drop them and leave the valid ones before them: two tracks, one form and three
    // timeline items.
    a.track_order = a.track_order.push_back(format::v3::track_id{ id<track_id>(999).value });
    a.form_order = a.form_order.push_back(format::v10::arrangement{}.current_form);
    // Form 41 does not exist, so the current form has to become nil rather than point to nothing.
    a.current_form = decltype(a.current_form){ id<form_id>(41).value };
    a.timeline.ids =
      a.timeline.ids.push_back(decltype(a.timeline.ids)::value_type{ id<section_id>(77).value });
    // The sample's timeline has three items, so 99 is far past its end.
    s.editor.selection = format::v8::cursor{ {}, { {}, 99, 1.0 }, 0 };

    zan::test::log_capture log;
    auto const loaded = load(s);
    auto const& la = loaded.arrangement;
    EXPECT_EQ(la.audio_files.size(), 2u);
    EXPECT_FALSE(la.audio_files.count(id<audio_file_id>(13)));
    EXPECT_EQ(la.audio_file_order.size(), 2u);
    // The region of section 3 used file 13. It is the only region there, so the first lane is the
    // one to look at.
    auto const& lane = la.sections.at(model::test::document::sec(3)).regions.begin()->second;
    EXPECT_EQ(lane[0].audio_id, id<audio_file_id>(12));
    EXPECT_TRUE(log.contains("replacing duplicate audio file"));

    EXPECT_EQ(la.track_order.size(), 2u);
    EXPECT_EQ(la.form_order.size(), 1u);
    EXPECT_TRUE(la.current_form.is_nil());
    EXPECT_EQ(la.timeline.size(), 3u);
    EXPECT_EQ(log.count("without entry from its order"), 2u);
    EXPECT_TRUE(log.contains("unknown current form"));

    // A cursor past the drawn items goes to the start.
    auto const& c = std::get<cursor>(loaded.editor.selection);
    EXPECT_TRUE(c.time.section_id.is_nil());
    EXPECT_EQ(c.time.index, 0u);
    EXPECT_EQ(c.time.beats, 0.0);
    EXPECT_EQ(loaded.editor.view.last_snap, (snap_result{ 0.0, snap_none{} }));
}

TEST_F(v10_mapping, repeated_order_ids_keep_their_first_place)
{
    auto d = sample();
    auto& a = d.arrangement;
    // With a second form the list becomes [40, 41, 40], which shows which of the two places is
    // kept; with one form, both would give the same list.
    form second;
    second.id = id<form_id>(41);
    a.forms = a.forms.insert(second);
    a.form_order = a.form_order.push_back(second.id);
    // Copied before the repeats are added, so it holds the lists as they should load.
    auto const expected = a;
    // [A, B, ..., A] in each of the four lists.
    a.audio_file_order = a.audio_file_order.push_back(a.audio_file_order[0]);
    a.track_order = a.track_order.push_back(a.track_order[0]);
    a.section_order = a.section_order.push_back(a.section_order[0]);
    a.form_order = a.form_order.push_back(a.form_order[0]);

    zan::test::log_capture log;
    auto const loaded = load(save(d)).arrangement;
    EXPECT_EQ(loaded.audio_file_order, expected.audio_file_order);
    EXPECT_EQ(loaded.track_order, expected.track_order);
    EXPECT_EQ(loaded.section_order, expected.section_order);
    EXPECT_EQ(loaded.form_order, expected.form_order);
    // One warning for each of the four lists.
    EXPECT_EQ(log.count("dropping repeated"), 4u);

    // Removing the track leaves no id behind that names nothing.
    auto const removed = update(loaded, remove_track_action{ expected.track_order[0] });
    // Exactly one entry may go: the track was listed once after loading, so removing it leaves the
    // others untouched.
    ASSERT_EQ(removed.track_order.size(), expected.track_order.size() - 1);
    for (auto const& track : removed.track_order)
        EXPECT_TRUE(removed.tracks.count(track));
}

TEST_F(v10_mapping, thousands_of_repeats_in_an_order_load_with_one_warning)
{
    auto s = save(sample());
    auto const first = s.arrangement.track_order[0];
    auto const missing = format::v3::track_id{ id<track_id>(999).value };
    for (int k = 0; k < 4000; ++k)
        s.arrangement.track_order = s.arrangement.track_order.push_back(first);

    {
        // The block ends this capture before the second one starts, so the warnings of the two
        // loads are not mixed.
        zan::test::log_capture log;
        auto const loaded = load(s);
        EXPECT_EQ(loaded.arrangement.track_order.size(), 2u);
        // The first entry is kept and 4000 repeats are dropped: one is named in the warning and
        // 3999 are counted. Comparing the whole list also rules out further warnings.
        EXPECT_EQ(log.texts(),
                  std::vector<std::string>{
                    fmt::format("dropping repeated track from its order: {} and 3999 more",
                                loaded.arrangement.track_order[0]) });
    }
    // Entries without a track are counted apart, each kind once.
    for (int k = 0; k < 3; ++k)
        s.arrangement.track_order = s.arrangement.track_order.push_back(missing);
    zan::test::log_capture log;
    load(s);
    // The missing track is added three times, but it counts as missing each time and not as
    // repeated, so it gives one name and 2 more. The count of repeats stays at 3999.
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{
                fmt::format("dropping track without entry from its order: {} and 2 more",
                            id<track_id>(999)),
                fmt::format("dropping repeated track from its order: {} and 3999 more",
                            id<track_id>(100)) }));
}

TEST_F(v10_mapping, tempos_outside_the_offered_range_load_clamped_and_the_piece_plays)
{
    auto const inf = std::numeric_limits<double>::infinity();
    struct row
    {
        double stored;
        double document;               // the document's tempo once loaded
        std::optional<double> section; // section 1's own tempo once loaded
    };
    // Tempos below the range load as 1 and those above it as 999, infinity included. NaN lies on
    // neither side, so the document falls back to 120 and the section loses its own tempo.
    for (auto const& r : { row{ 0.0, 1.0, 1.0 },
                           row{ -1.0, 1.0, 1.0 },
                           row{ std::nan(""), 120.0, std::nullopt },
                           row{ inf, 999.0, 999.0 },
                           row{ 1e308, 999.0, 999.0 },
                           row{ 1e5, 999.0, 999.0 } }) {
        SCOPED_TRACE(r.stored);
        auto d = sample();
        d.arrangement.bpm = r.stored;
        // The same bad value goes into section 1, because a section's tempo is optional and takes
        // its own path for NaN.
        d.arrangement.sections =
          d.arrangement.sections.update(model::test::document::sec(1), [&](section x) {
              x.bpm = r.stored;
              return x;
          });
        zan::test::log_capture log;
        auto const loaded = load(save(d));
        auto const& a = loaded.arrangement;
        EXPECT_EQ(a.bpm, r.document);
        EXPECT_EQ(a.sections.at(model::test::document::sec(1)).bpm, r.section);
        // Two tempos are bad, the document's and the section's, but they share one warning: the
        // first is named and the other is counted as 1 more.
        EXPECT_EQ(log.count("bpm is outside 1 to 999 bpm"), 1u);
        EXPECT_EQ(log.count("and 1 more"), 1u);

        // The stored timeline plays at the loaded tempos, and drawing more ends.
        ASSERT_EQ(loaded.editor.timeline.items.size(), 3u);
        for (auto const& item : loaded.editor.timeline.items) {
            EXPECT_TRUE(valid_bpm(item.bpm)) << item.bpm;
            // At an infinite tempo an item would last no time and at tempo 0 it would have no end;
            // a clamped tempo gives each item a real length.
            EXPECT_LT(item.start, item.end);
        }
        // Going on from the loaded timeline also uses the section's tempo again, so a bad value
        // left in the arrangement would show here.
        auto const more = expand_timeline(a, loaded.editor.timeline, 600.0, {});
        EXPECT_TRUE(std::isfinite(timeline_length(more.items)));
    }
}

TEST_F(v10_mapping, names_without_a_value_and_values_without_a_name_fail)
{
    auto s = save(sample());
    // Parameters are stored by name, so a name that matches none has nothing to map to. It fails
    // the load and is not skipped.
    s.arrangement.master_chain.equaliser.values =
      s.arrangement.master_chain.equaliser.values.set("nothing", 1.0);
    expect_runtime_error([&] { load(s); }, "unknown enum name");

    auto d = sample();
    // No follow_mode has the value 7, so there is no name to store and saving fails rather than
    // writing a number.
    d.editor.view.follow = static_cast<follow_mode>(7);
    expect_runtime_error([&] { save(d); }, "unknown enum value");

    // An empty parameter map is every parameter at its default.
    auto empty = save(sample());
    // The map stays empty after loading too; defaults are not written into it.
    empty.arrangement.master_chain.equaliser.values = {};
    EXPECT_TRUE(load(empty).arrangement.master_chain.equaliser.values.empty());
}

TEST_F(v10_mapping, save_fails_where_paths_cannot_be_made_relative)
{
    auto const d = sample();
    // The document itself is the valid sample; only the location differs. With a URL there is no
    // folder to make the local paths relative to.
    expect_runtime_error(
      [&] {
          format::convert<stored_document>(
            d, document_location{ document_location_url{ "https://h/x" } });
      },
      "relativize_file_paths: not implemented!");
}

namespace {

template<typename Record>
std::vector<std::string> names_of()
{
    // The fields are expanded inside braces, which keeps the order in which the record declares
    // them.
    return Record::fields().apply(
      [](auto const&... f) { return std::vector<std::string>{ std::string{ f.name }... }; });
}

} // namespace

// Fields pair by position, so each pair must list the same names in the same order.
TEST(v10_mapping_pairs, model_and_stored_records_list_the_same_fields_in_order)
{
    // Comparing the lists covers number, names and order at once. A field added to one side only,
    // or two fields swapped, would otherwise put values into the wrong place when their types
    // happen to fit.
    EXPECT_EQ(names_of<model::arrangement>(), names_of<format::v10::arrangement>());
    EXPECT_EQ(names_of<model::editor>(), names_of<format::v8::editor>());
    EXPECT_EQ(names_of<model::view_state>(), names_of<format::v8::view_state>());
    EXPECT_EQ(names_of<model::playback_params>(), names_of<format::v8::playback>());
    EXPECT_EQ(names_of<model::track>(), names_of<format::v8::track>());
    EXPECT_EQ(names_of<model::section>(), names_of<format::v8::section>());
    // A stored record keeps the namespace of the version that introduced its form, so version 10
    // still uses older ones. When a record gets a new stored form, its pair here has to change
    // with it.
    EXPECT_EQ(names_of<model::region>(), names_of<format::v7::region>());
    EXPECT_EQ(names_of<model::form>(), names_of<format::v6::form>());
    EXPECT_EQ(names_of<model::timeline_state>(), names_of<format::v5::timeline_state>());
    EXPECT_EQ(names_of<model::cursor>(), names_of<format::v8::cursor>());
    EXPECT_EQ(names_of<model::time_selection>(), names_of<format::v8::time_selection>());
    EXPECT_EQ(names_of<model::time_pos>(), names_of<format::v8::time_pos>());
    EXPECT_EQ(names_of<model::timeline_pick>(), names_of<format::v8::timeline_pick>());
}
