// The legacy text reader: header, sections, form, tracks and regions.

#include "format/v1/build_tracks_table.hpp"
#include "format/v1/load_txt.hpp"
#include "tests/format/legacy_text_fixture.hpp"
#include "tests/support/log_capture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace zan::format::legacy_reader_test {

using format::test::legacy_text;
using format::test::one_bar;
using format::test::region_row;
using format::test::two_bars;
using ::testing::ElementsAre;
using ::testing::Pair;

namespace {

// Builds small legacy documents with legacy_text, loads them with v1::load_txt and checks the v3
// arrangement that comes out. The arrangement keeps its sections and tracks in tables keyed by id,
// with separate lists for their order, so the helpers go from a position through the order to the
// id and then to the entry. Ids are drawn from an engine set up by the seed, so equal text and
// seed give equal results. The tests follow the document from the header through durations,
// pruning and tracks to the limits, and read the log where the loader warns and carries on.
v3::arrangement read_txt(std::string const& text, std::size_t seed = 1)
{
    std::istringstream in{ text };
    return v1::load_txt(in, seed);
}

// Turns the outcome into text, so that good and faulty documents can be compared in one way. The
// words "no error" keep a successful read apart from an exception with an empty message.
std::string txt_error_of(std::string const& text)
{
    try {
        read_txt(text);
    } catch (std::exception const& e) {
        return e.what();
    }
    return "no error";
}

// Both lookups use at, so a section that was dropped shows up as an exception in the test and not
// as a bad reference.
v3::section const& nth_section(v3::arrangement const& a, std::size_t k)
{
    return a.sections.at(a.section_order.at(k));
}

// The regions of the track at `track` of the order in section `k`.
std::vector<v3::region> lane_of(v3::arrangement const& a, std::size_t k, std::size_t track)
{
    // The lookup gives null when the section has no lane for this track. The helper turns that
    // into an empty list, so a missing lane and an empty one look the same to the tests.
    auto const* list = nth_section(a, k).regions.find(a.track_order.at(track));
    if (!list)
        return {};
    return { list->begin(), list->end() };
}

// Keeps the stored order and does not sort, so a comparison with its result also checks that the
// regions lie in the expected order.
std::vector<double> starts_of(std::vector<v3::region> const& list)
{
    std::vector<double> out;
    for (auto const& r : list)
        out.push_back(r.start_time.count);
    return out;
}

// Section 1 leads to section 2, which leads to itself: both are kept.
legacy_text two_linked_sections(std::string const& bars = two_bars)
{
    // At tempo 120 a beat lasts 0.5 s and a bar of 4 beats 2 s, so the default of two bars makes
    // each section 4 s long. The region tests below count on that length.
    return legacy_text{ { "0 1", "0 1" }, "1 0", { bars, bars } };
}

} // namespace

TEST(legacy_header, structural_faults_end_the_read_with_their_message)
{
    struct case_t
    {
        std::string text;
        std::string error;
    };
    // Changes the first occurrence. A text that is not found makes replace throw, so a case cannot
    // pass by testing an unchanged document.
    auto const replaced = [](std::string text, std::string const& from, std::string const& to) {
        return text.replace(text.find(from), from.size(), to);
    };
    auto const three =
      legacy_text{ { "0 1 0", "0 0 1", "1 0 0" }, "1 0 0", { one_bar, one_bar, one_bar } }.str();
    case_t const cases[] = {
        { "0, sections 0;\n1, tempo 120;\n2, arraylength 2;\n3, 0;\n4, St 0;\n",
          "bad probability matrix" },
        { replaced(three, "arraylength 5", "arraylength 6"), "invalid arraylength" },
        { replaced(three, "exits 4", "exits 3"), "invalid exits" },
        { replaced(three, "4, 1 0 1 0;", "4, 1;"), "bad probability matrix" },
        { replaced(three, "4, 1 0 1 0;", "4, 1 0 1 0 0;"), "bad probability matrix" },
        { replaced(three, "St 1 0 0", "St 1 0"), "bad probability matrix" },
        { replaced(three, "St 1 0 0", "St 1 0 0 0"), "bad probability matrix" },
        { replaced(three, "tempo 120;", "tempo 1e40;"), "number out of range: 1e40" },
        { replaced(three, "2, arraylength", "2, arraylenght"),
          "Error parsing file, line: 2, arraylenght 5;" },
        { three.substr(0, three.find("11,")), "Error parsing file, line: " },
        { "0, sections 10001;\n", "too many sections: 10001" },
        { "0, sections 99999999999;\n", "too many sections: 99999999999" },
    };
    // The unchanged document must load, or the errors below would not show that the single change
    // caused them.
    EXPECT_EQ(txt_error_of(three), "no error");
    // Written "05" the length still passes, since its value is compared and not its digits.
    EXPECT_EQ(txt_error_of(replaced(three, "arraylength 5", "arraylength 05")), "no error");
    for (auto const& c : cases)
        EXPECT_EQ(txt_error_of(c.text), c.error) << c.text;
}

TEST(legacy_header, sections_take_their_weights_names_and_ids_in_file_order)
{
    legacy_text text{ { "0 5 0", "3 0 2", "0 7 0" }, "0 4 0", { one_bar, one_bar, one_bar } };
    // Row labels are ignored: sections are named by their position.
    auto const a = read_txt(text.str(), 0x1234'0000'0042u);
    // The low 32 bits of the seed 0x1234'0000'0042 are 0x42, and the expected ids come from an
    // engine started with just those.
    util::random_engine engine{ 0x42 };
    auto const s1 = v2::section_id::generate(engine);
    auto const s2 = v2::section_id::generate(engine);
    auto const s3 = v2::section_id::generate(engine);
    EXPECT_THAT(a.section_order, ElementsAre(s1, s2, s3));
    // The engine is stored as it stands after three draws. This shows that the header draws one id
    // for each section and nothing else, and lets later ids follow on from the same sequence.
    EXPECT_EQ(a.generator, engine);
    // Weights of 0 leave no entry, so a section lists only the ones it can lead to. The weights
    // stay as written and are not scaled to a sum of 1.
    EXPECT_THAT(nth_section(a, 0).section_probabilities, ElementsAre(Pair(s2, 5.0f)));
    EXPECT_THAT(nth_section(a, 1).section_probabilities,
                ElementsAre(Pair(s1, 3.0f), Pair(s3, 2.0f)));
    EXPECT_EQ(nth_section(a, 2).name, "Section 3");
    EXPECT_EQ(nth_section(a, 0).start_probability, 0.0f);
    EXPECT_EQ(nth_section(a, 1).start_probability, 4.0f);
    EXPECT_EQ(a.meta.artist_name, "Unknown");
    EXPECT_EQ(a.meta.track_title, "Untitled");
    EXPECT_EQ(a.tempo, 120.0f);
    EXPECT_EQ(a.beats_per_bar, 4);
    EXPECT_TRUE(a.tracks.empty());

    EXPECT_EQ(read_txt(text.str(), 0x1234'0000'0042u), a);
    auto relabelled = text.str();
    // Swaps the labels of the first and third matrix rows but leaves the rows in place. The result
    // must be equal in every part, so the labels have no say in which section a row belongs to.
    relabelled.replace(relabelled.find("4, 1 0 5 0;"), 11, "4, 3 0 5 0;");
    relabelled.replace(relabelled.find("6, 3 0 7 0;"), 11, "6, 1 0 7 0;");
    EXPECT_EQ(read_txt(relabelled, 0x1234'0000'0042u), a);
    // A seed that differs in its low bits must give other ids.
    EXPECT_NE(read_txt(text.str(), 0x43u).section_order, a.section_order);
}

TEST(legacy_header, the_heaviest_bar_count_sets_the_duration)
{
    struct case_t
    {
        std::string bars;
        double seconds; // at tempo 120, 4 beats a bar
        std::string warning;
    };
    // The columns stand for 4 8 16 24 32 1 2 64 bars. In the second case 32 and 2 bars tie and the
    // larger count wins: 32 bars of 2 s make 64 s. In the fourth the 2 bars win with weight 7
    // against 3, but the warning still comes because two columns are set. A row of zeros gives a
    // length of 0 and its own warning.
    case_t const cases[] = {
        { "0 0 0 0 0 1 0 0", 2.0, "" },
        { "0 0 0 0 1 0 1 0", 64.0, "ambiguous bar count for 'Section 2', chose 32" },
        { "5 0 0 0 0 0 0 5", 128.0, "ambiguous bar count for 'Section 2', chose 64" },
        { "0 3 0 0 0 0 7 0", 4.0, "ambiguous bar count for 'Section 2', chose 2" },
        { "0 0 0 0 0 0 0 0", 0.0, "no defined duration for: Section 2" },
    };
    for (auto const& c : cases) {
        // A fresh capture for each case keeps the warnings of one apart from those of the next.
        zan::test::log_capture log;
        // Section 2 leads to two sections, so it stays without regions.
        legacy_text text{ { "0 1", "1 1" }, "1 0", { one_bar, c.bars } };
        auto const a = read_txt(text.str());
        EXPECT_EQ(nth_section(a, 1).duration.count, c.seconds) << c.bars;
        // Section 1 has a single bar column set in each case, so a message can only come from the
        // row under test.
        if (c.warning.empty())
            EXPECT_TRUE(log.texts().empty()) << c.bars;
        else
            EXPECT_THAT(log.texts(), ElementsAre(c.warning));
    }
    // Tempo 0 is read as it stands: an endless section.
    legacy_text zero{ { "0 1", "1 1" }, "1 0", { one_bar, one_bar }, "0" };
    // The infinite length is accepted here, so the code that places regions cannot count on a
    // section's end to stop it. The limits test further down returns to this.
    EXPECT_TRUE(std::isinf(nth_section(read_txt(zero.str()), 0).duration.count));
}

TEST(legacy_header, dead_ends_without_regions_are_pruned_forward)
{
    // Section 1 (a region) -> 2 and 3; 2 -> itself; 3 -> 2; 4 starts but
    // leads nowhere; 5 is never reached.
    legacy_text text{ { "0 1 1 0 0", "0 1 0 0 0", "0 1 0 0 0", "0 0 0 0 0", "0 0 0 0 0" },
                      "1 0 0 1 0",
                      { one_bar, one_bar, one_bar, one_bar, one_bar } };
    // The playlist puts the one region into section 1, which leaves the other four without
    // content.
    text.block(1, "a.wav", { region_row(0, 1000, "1 0 0 0 0") });
    auto const a = read_txt(text.str());
    // Section 3 goes as well: it led only to section 2, which was removed before its turn came.
    ASSERT_EQ(a.section_order.size(), 1u);
    EXPECT_EQ(nth_section(a, 0).name, "Section 1");
    // The nil id stands for the end of the piece. Section 1 had two ways of weight 1, and both now
    // end; they become a single entry of weight 1, not 2.
    EXPECT_THAT(nth_section(a, 0).section_probabilities, ElementsAre(Pair(v2::section_id{}, 1.0f)));

    // A section before the removed one keeps its way to the end.
    legacy_text earlier{ { "0 1 0", "0 1 0", "0 1 0" }, "1 0 0", { one_bar, one_bar, one_bar } };
    earlier.block(1, "a.wav", { region_row(0, 1000, "0 0 1") });
    auto const b = read_txt(earlier.str());
    // Section 1 has no regions either, but its turn came while it still led to section 2. Removing
    // section 2 afterwards does not bring it up again, so it stays.
    ASSERT_EQ(b.section_order.size(), 2u);
    EXPECT_EQ(nth_section(b, 0).name, "Section 1");
    EXPECT_THAT(nth_section(b, 0).section_probabilities, ElementsAre(Pair(v2::section_id{}, 1.0f)));
    EXPECT_EQ(nth_section(b, 1).name, "Section 3");
    // Section 3 is kept for its region, although no section leads to it and its start weight is 0.
    // Its way to section 2 was turned into a way to the end.
    EXPECT_THAT(nth_section(b, 1).section_probabilities, ElementsAre(Pair(v2::section_id{}, 1.0f)));
}

TEST(legacy_tracks, blocks_make_tracks_sound_files_and_placed_regions)
{
    zan::test::log_capture log;
    auto text = two_linked_sections();
    // Covers four kinds of block: a row with repeats, an empty block without even a sound file
    // line, a quoted name that repeats the first file, and a file without rows or an extension.
    text.block(1, "dir/drums.loop.wav", { region_row(1000, 3000, "1 0", 3) })
      .add("regiondef 2 0")
      .block(3, "\"dir/drums.loop.wav\"", { region_row(0, 1000, "0 1 1 1") })
      .block(4, "plain", {});
    auto const a = read_txt(text.str());
    // Four blocks but three tracks, as the empty block 2 makes none. The block with the repeated
    // file still gets a track of its own.
    ASSERT_EQ(a.track_order.size(), 3u);
    auto const& first = a.tracks.at(a.track_order[0]);
    // Only the last extension is cut off: the directory and the inner ".loop" stay in the name.
    EXPECT_EQ(first.name, "dir/drums.loop");
    EXPECT_EQ(a.tracks.at(a.track_order[2]).name, "plain");
    EXPECT_EQ(first.gain, 1.0f);
    EXPECT_THAT(first.audio_outputs, ElementsAre(0, 1));
    // Two files for three tracks, because the quoted and the bare spelling name the same file.
    ASSERT_EQ(a.audio_file_order.size(), 2u);
    EXPECT_EQ(a.audio_files.at(a.audio_file_order[0]), "dir/drums.loop.wav");
    EXPECT_EQ(a.audio_files.at(a.audio_file_order[1]), "plain");
    EXPECT_TRUE(log.contains("duplicate soundfile track: dir/drums.loop.wav"));

    // 2 s from 1 s into the file, three times in a 4 s section: the third
    // would start at the section's end with nothing left.
    auto const regions = lane_of(a, 0, 0);
    // With a period of 0 in the block, the repeats follow one another at the excerpt's own length,
    // so they would start at 0, 2 and 4 s.
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].start_time.count, 0.0);
    EXPECT_EQ(regions[1].start_time.count, 2.0);
    for (auto const& r : regions) {
        EXPECT_EQ(r.duration.count, 2.0);
        EXPECT_EQ(r.buffer_start.count, 1.0);
        EXPECT_EQ(r.audio_id, a.audio_file_order[0]);
        EXPECT_EQ(r.probability, 75.0f);
        EXPECT_EQ(r.group, 3);
        // The row gives the fades as 10 and 20 ms, and the arrangement holds seconds.
        EXPECT_DOUBLE_EQ(r.fade_in_duration.count, 0.01);
        EXPECT_DOUBLE_EQ(r.fade_out_duration.count, 0.02);
    }
    // The first region of a row is the one the repeats point to, so it has no link itself.
    EXPECT_TRUE(regions[0].linked_region_id.is_nil());
    EXPECT_EQ(regions[1].linked_region_id, regions[0].id);
    // The playlist "1 0" places nothing in the second section.
    EXPECT_TRUE(lane_of(a, 1, 0).empty());
    // The duplicate's track shares the audio file; extra playlist entries
    // are ignored.
    ASSERT_EQ(lane_of(a, 1, 1).size(), 1u);
    EXPECT_EQ(lane_of(a, 1, 1)[0].audio_id, a.audio_file_order[0]);

    // An empty block draws nothing: the ids are those of a text without it.
    auto without = two_linked_sections();
    without.block(1, "dir/drums.loop.wav", { region_row(1000, 3000, "1 0", 3) })
      .block(3, "\"dir/drums.loop.wav\"", { region_row(0, 1000, "0 1 1 1") })
      .block(4, "plain", {});
    auto const b = read_txt(without.str());
    // Comparing the order shows that the track ids are the same, and comparing the engines shows
    // that the number of draws was the same too.
    EXPECT_EQ(b.track_order, a.track_order);
    EXPECT_EQ(b.generator, a.generator);
}

TEST(legacy_tracks, rows_place_their_regions_by_the_flags)
{
    struct case_t
    {
        char const* what;
        std::string row;
        std::vector<double> starts;
        std::vector<double> lengths;
        bool linked;
    };
    // Sections last 4 s and the block's period is 1.25 s. Without the file relative flag, repeats
    // follow at the excerpt's length: 0 and 1 s. With it, the start is the offset plus the
    // excerpt's own start, 1 + 0.5 = 1.5 s, and the next comes one period later at 2.75 s. The
    // overrun flag keeps the full 5 s and allows a start exactly at the section's end, but not
    // beyond it. Any playlist entry other than 0 counts as chosen.
    case_t const cases[] = {
        { "cut at the end", region_row(0, 5000, "1 0"), { 0 }, { 4 }, false },
        { "overrun", region_row(0, 5000, "1 0", 1, 1), { 0 }, { 5 }, false },
        { "nothing left", region_row(0, 5000, "1 0", 1, 0, 0, 4000), {}, {}, false },
        { "overrun at the end", region_row(0, 5000, "1 0", 1, 1, 0, 4000), { 4 }, { 5 }, false },
        { "past the end", region_row(0, 5000, "1 0", 1, 1, 0, 5000), {}, {}, false },
        { "file relative",
          region_row(500, 1000, "1 0", 2, 0, 1, 1000),
          { 1.5, 2.75 },
          { 0.5, 0.5 },
          true },
        { "unlinked", region_row(0, 1000, "1 0", 2, 0, 0, 0, 1), { 0, 1 }, { 1, 1 }, false },
        { "negative entries count", region_row(0, 1000, "-1 0"), { 0 }, { 1 }, false },
        { "0 repeats is 1", region_row(0, 1000, "1 0", 0), { 0 }, { 1 }, false },
    };
    for (auto const& c : cases) {
        auto text = two_linked_sections();
        text.block(1, "a.wav", { c.row }, 0, "1250");
        auto const regions = lane_of(read_txt(text.str()), 0, 0);
        EXPECT_EQ(starts_of(regions), c.starts) << c.what;
        std::vector<double> lengths;
        for (auto const& r : regions)
            lengths.push_back(r.duration.count);
        EXPECT_EQ(lengths, c.lengths) << c.what;
        // The link can be checked only where there is a second region; the other cases place one
        // or none.
        if (regions.size() == 2) {
            EXPECT_EQ(regions[1].linked_region_id == regions[0].id, c.linked) << c.what;
        }
    }
    auto text = two_linked_sections();
    text.block(1, "a.wav", { region_row(0, 1000, "1") });
    EXPECT_EQ(txt_error_of(text.str()),
              "section playlist with 1 sections instead of 2 in line: 13, 1 0 1000 1 0 10 20 "
              "\"1\" 75 3 0 0 0 0 0 0;");
}

TEST(legacy_tracks, a_child_track_copies_its_parents_regions)
{
    auto text = two_linked_sections();
    // The parent names its child by the track number 2, and the child carries -1 and has no rows
    // of its own. Whatever regions it ends up with must come from the parent.
    text.block(1, "parent.wav", { region_row(0, 1000, "1 1", 2) }, 2).block(2, "child.wav", {}, -1);
    auto const a = read_txt(text.str());
    ASSERT_EQ(a.track_order.size(), 2u);
    auto const child_audio = a.audio_file_order[1];
    // The parent plays in both sections, so the copies are checked in each.
    for (std::size_t k = 0; k < 2; ++k) {
        auto const parent = lane_of(a, k, 0);
        auto const child = lane_of(a, k, 1);
        ASSERT_EQ(child.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            // Copies need ids of their own to stay distinct from the originals, while the sound
            // they play is the child's file.
            EXPECT_NE(child[i].id, parent[i].id);
            EXPECT_EQ(child[i].audio_id, child_audio);
            EXPECT_EQ(child[i].start_time, parent[i].start_time);
            // Both copies point at the first region, which the second links to.
            EXPECT_EQ(child[i].linked_region_id, parent[0].id);
        }
    }

    zan::test::log_capture log;
    auto reversed = two_linked_sections();
    // The link has to point forward. The child comes before its parent here, so the link 1 refers
    // to an earlier track and is reported. The block numbered 9 is the third track, and its link 5
    // is below its own number but beyond the three tracks there are.
    reversed.block(1, "child.wav", {}, -1)
      .block(2, "parent.wav", { region_row(0, 1000, "1 1") }, 1)
      .block(9, "far.wav", { region_row(0, 1000, "1 1") }, 5);
    auto const b = read_txt(reversed.str());
    // The refused link copies nothing, and the read goes on with a warning.
    EXPECT_TRUE(lane_of(b, 0, 0).empty());
    // Past the list the warning shows the number it was given.
    EXPECT_THAT(log.texts(),
                ElementsAre("track 'parent' linked to previous track: child",
                            "track 'far' linked to previous track: 5"));
}

TEST(legacy_tracks, overlapping_regions_move_to_extra_tracks_after_their_owner)
{
    // 64 bars last 128 s, so none of the regions is cut by the section's end and only their
    // overlaps matter.
    auto text = two_linked_sections("0 0 0 0 0 0 0 1");
    text.block(1,
               "a.wav",
               { region_row(0, 4000, "1 1"),
                 region_row(0, 4000, "1 0", 1, 0, 0, 2000),
                 region_row(0, 2000, "1 0", 1, 0, 0, 5000),
                 region_row(0, 1000, "1 0", 1, 0, 0, 3000),
                 region_row(0, 500, "1 0", 1, 0, 0, 6500) });
    // File relative with a period of 0, so both repeats start at 0 s.
    text.block(2, "b.wav", { region_row(0, 4000, "0 1", 2, 0, 1, 0) }, 0, "0");
    auto const a = read_txt(text.str());
    // Two tracks of the file plus two extra ones for "a" and one for "b". The extras stand
    // directly behind their owner and carry its name.
    ASSERT_EQ(a.track_order.size(), 5u);
    for (std::size_t t : { 1, 2 })
        EXPECT_EQ(a.tracks.at(a.track_order[t]).name, "a");
    EXPECT_EQ(a.tracks.at(a.track_order[3]).name, "b");
    EXPECT_EQ(a.tracks.at(a.track_order[4]).name, "b");
    EXPECT_EQ(a.tracks.size(), 5u);
    // Taken by start time, each region goes to the first lane that is free. The one at 5 s returns
    // to the first lane, which ended at 4 s. The one at 6.5 s finds that lane busy until 7 s and
    // takes the second, free since 6 s. The one at 3 s needs a third lane.
    EXPECT_EQ(starts_of(lane_of(a, 0, 0)), (std::vector<double>{ 0, 5 }));
    EXPECT_EQ(starts_of(lane_of(a, 0, 1)), (std::vector<double>{ 2, 6.5 }));
    EXPECT_EQ(starts_of(lane_of(a, 0, 2)), (std::vector<double>{ 3 }));
    // The second section has one region of the track: its extra tracks
    // stay without a lane there. Two regions at one start: the second moves.
    EXPECT_EQ(starts_of(lane_of(a, 1, 0)), (std::vector<double>{ 0 }));
    // The lanes are those of "a", "b" and the extra track of "b".
    EXPECT_EQ(nth_section(a, 1).regions.size(), 3u);
    EXPECT_EQ(starts_of(lane_of(a, 1, 3)), (std::vector<double>{ 0 }));
    EXPECT_EQ(starts_of(lane_of(a, 1, 4)), (std::vector<double>{ 0 }));
}

TEST(legacy_tracks, a_stream_failed_before_the_blocks_is_trailing_junk)
{
    zan::test::log_capture log;
    auto text = two_linked_sections();
    text.block(1, "a.wav", { region_row(0, 1000, "1 0") });
    std::istringstream in{ text.str() };
    in.setstate(std::ios::eofbit);
    auto const a = v1::load_txt(in, 1);
    EXPECT_TRUE(a.tracks.empty());
    EXPECT_THAT(log.texts(), ElementsAre("trailing junk dected: 11, regiondef 1 2;"));
}

TEST(legacy_limits, hostile_counts_end_the_read_with_their_errors)
{
    auto endless = [](std::string const& row,
                      std::string const& tempo = "120",
                      std::string const& period = "0") {
        legacy_text text{ { "0 1", "0 1" }, "1 0", { one_bar, one_bar }, tempo };
        text.block(1, "a.wav", { row }, 0, period);
        return text.str();
    };
    // A negative count repeating at a period of 0, or in an endless section.
    EXPECT_EQ(txt_error_of(endless(region_row(0, 1000, "1 1", -1, 0, 1))), "too many regions");
    EXPECT_EQ(txt_error_of(endless(region_row(0, 1000, "1 1", -1), "0")), "too many regions");
    // Each region a millisecond after the one before, all to the section's
    // end: every one needs an extra track of its own.
    EXPECT_EQ(txt_error_of(endless(region_row(0, 100000, "1 0", 1001, 0, 1), "120", "1")),
              "no error");
    EXPECT_EQ(txt_error_of(endless(region_row(0, 100000, "1 0", 1002, 0, 1), "120", "1")),
              "too many overlapping regions");
    legacy_text children{ { "0 1", "0 1" }, "1 0", { one_bar, one_bar } };
    // 50,000 repeats in two sections make 100,000 regions for the parent, and the linked child
    // would copy as many again. They all start together as well, so the message shows that the
    // region limit takes effect before the one on overlaps.
    children.block(1, "a.wav", { region_row(0, 1000, "1 1", 50'000, 0, 1) }, 2);
    children.block(2, "b.wav", {}, -1);
    EXPECT_EQ(txt_error_of(children.str()), "too many regions");
}

TEST(build_tracks_table, extra_tracks_copy_their_owner)
{
    // The two tracks differ in each field, so an extra track copied from the wrong owner would be
    // noticed.
    v3::track const a{ v3::track_id{ util::uuid{ { 0, 1 } } }, "a", 0.5f, -1.0f, { 3 } };
    v3::track const b{ v3::track_id{ util::uuid{ { 0, 2 } } }, "b", 1.0f, 0.0f, { 0, 1 } };
    v3::track_id const e1{ util::uuid{ { 0, 3 } } };
    v3::track_id const e2{ util::uuid{ { 0, 4 } } };
    // Extra ids listed for a track that is not given add nothing to the table.
    EXPECT_TRUE(v1::build_tracks_table({}, { { a.id, { e1 } } }).empty());
    auto const table = v1::build_tracks_table({ a, b }, { { a.id, { e1, e2 } }, { b.id, {} } });
    // The two given tracks and the two extras of "a". The empty list of "b" adds none.
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table.at(b.id), b);
    for (auto const& id : { a.id, e1, e2 }) {
        // An extra track may differ from its owner in the id alone; comparing whole tracks covers
        // the other fields at once.
        auto expected = a;
        expected.id = id;
        EXPECT_EQ(table.at(id), expected);
    }
}

} // namespace zan::format::legacy_reader_test
