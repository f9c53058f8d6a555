/*
 * Exercises the cleanups that remove duplicate audio files and references to things that no longer
 * exist. Each cleanup takes tables or a whole arrangement and returns a new value, so the tests
 * can compare the result with the untouched input. The duplicate tests share a fixture and also
 * capture the log, since merging reports what it replaced. The others build small tables in which
 * some ids are deliberately absent.
 */
#include "model/arrangement/cleanups.hpp"
#include "tests/model/arrangement/reducer_fixtures.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace zan::model {
namespace {

using namespace model::test;

// Saves spelling out the alternative and fixes the type to audio_file_path, as the map entries and
// comparisons need.
audio_file_path local(std::string path)
{
    return local_file_path{ std::move(path) };
}

// Ids A < B < C hold path P, D holds Q; the order lists them C, D, A, B.
// Regions on two tracks of two sections use all four.
class duplicate_files : public ::testing::Test
{
  protected:
    duplicate_files()
    {
        a = make_arrangement(2, 2, 0);
        a.audio_files = { { A, local("/p.wav") },
                          { B, local("/p.wav") },
                          { C, local("/p.wav") },
                          { D, local("/q.wav") } };
        a.audio_file_order = list_of<audio_file_id>({ C, D, A, B });
        a.sections = a.sections.update(sid(1), [&](section s) {
            // Assigning the whole map replaces whatever lanes the section had, so the regions
            // listed here are the only ones in it.
            s.regions = { { tid(1), lane{ make_region(rid(1), B, 0), make_region(rid(2), D, 4) } },
                          { tid(2), lane{ make_region(rid(3), C, 0) } } };
            return s;
        });
        a.sections = a.sections.update(sid(2), [&](section s) {
            s.regions = { { tid(1), lane{ make_region(rid(4), A, 0) } } };
            return s;
        });
    }

    // These initialisers run before the constructor body, which already uses the ids.
    audio_file_id A = aid(1), B = aid(2), C = aid(3), D = aid(4);
    arrangement a;
};

TEST_F(duplicate_files, merge_keeps_the_least_id_and_warns_once_with_the_count)
{
    // The capture has to exist before the cleanup runs, or the warning would be missed.
    auto log = zan::test::log_capture{};
    auto const result = cleanup_duplicate_files(a);

    EXPECT_EQ(result.audio_files,
              (persist::map<audio_file_id, audio_file_path>{ { A, local("/p.wav") },
                                                             { D, local("/q.wav") } }));
    // B and C leave the list and A stays where it was. From C, D, A, B that gives D, A: A doesn't
    // move up to the place of C, although C came first.
    EXPECT_EQ(result.audio_file_order, list_of<audio_file_id>({ D, A }));

    auto const& s1 = result.sections.at(sid(1));
    // The regions that used B and C now point to A, and the one using D is untouched. Without this
    // step they would refer to files no longer in the table.
    EXPECT_EQ(s1.regions.at(tid(1))[0].audio_id, A);
    EXPECT_EQ(s1.regions.at(tid(1))[1].audio_id, D);
    EXPECT_EQ(s1.regions.at(tid(2))[0].audio_id, A);
    // Only the audio reference is rewritten; the region keeps its own id.
    EXPECT_EQ(s1.regions.at(tid(1))[0].id, rid(1));
    // Section 2 used A from the start, so nothing in it needs to change.
    EXPECT_EQ(result.sections.at(sid(2)), a.sections.at(sid(2)));

    auto const texts = log.texts();
    ASSERT_EQ(texts.size(), 1u);
    // The whole group gives one message: B, the first replaced id, is named and C is counted as
    // the 1 more.
    EXPECT_EQ(texts[0], fmt::format("replacing duplicate audio file {} by {} and 1 more", B, A));
    EXPECT_EQ(log.entries()[0].level, spdlog::level::warn);

    // A single replaced id is named alone.
    a.audio_files = a.audio_files.erase(C);
    // The order is rewritten to match the smaller file table, leaving A and B as the only pair to
    // merge.
    a.audio_file_order = list_of<audio_file_id>({ D, A, B });
    auto again = zan::test::log_capture{};
    // The result is dropped because only the wording of the warning matters here.
    cleanup_duplicate_files(a);
    EXPECT_EQ(
      again.texts(),
      std::vector<std::string>{ fmt::format("replacing duplicate audio file {} by {}", B, A) });
}

TEST_F(duplicate_files, distinct_paths_leave_the_document_alone)
{
    // The inner path of B has the same text as the local path of A. They must not be merged,
    // because a bundle entry and a local file are different paths.
    a.audio_files = { { A, local("/a.wav") },
                      { B, bundled_file_path{ "/x.zip", "/a.wav" } },
                      { C, url_file_path{ "https://x/a.wav" } },
                      { D, local("/d.wav") } };
    auto log = zan::test::log_capture{};
    EXPECT_EQ(cleanup_duplicate_files(a), a);
    EXPECT_TRUE(log.entries().empty());
}

TEST(cleanups, load_cleanup_drops_weights_of_missing_sections_but_keeps_the_end)
{
    auto const sections =
      persist::table<section>{ make_section(sid(1), "s1"), make_section(sid(2), "s2") };
    auto f = make_form(fid(1), "form 001");
    // Section 3 isn't in the table, and neither is end_id. The end marker is still kept, since it
    // stands for leaving the form and not for a section.
    f.start_probabilities = {
        { sid(1), 1.0f }, { sid(2), 1.0f }, { end_id, 1.0f }, { sid(3), 1.0f }
    };
    // A transition survives only if both of its ends are valid. 3 to 1 fails at its source and 1
    // to 3 at its target, while 2 to the end stays.
    f.transition_probabilities = { { { sid(1), sid(2) }, 1.0f },
                                   { { sid(2), end_id }, 1.0f },
                                   { { sid(3), sid(1) }, 1.0f },
                                   { { sid(1), sid(3) }, 1.0f } };
    auto const clean = make_form(fid(2), "clean");
    auto const forms = persist::table<form>{ f, clean };

    auto const result = cleanup_section_probabilities(sections, forms);
    EXPECT_EQ(
      result.at(fid(1)).start_probabilities,
      (persist::map<section_id, float>{ { sid(1), 1.0f }, { sid(2), 1.0f }, { end_id, 1.0f } }));
    EXPECT_EQ(result.at(fid(1)).transition_probabilities,
              (persist::map<section_transition, float>{ { { sid(1), sid(2) }, 1.0f },
                                                        { { sid(2), end_id }, 1.0f } }));
    EXPECT_EQ(result.at(fid(2)), clean);

    // Deleting section 2 takes both of its remaining transitions.
    auto const deleted = cleanup_section_probabilities(result, sid(2));
    // This overload needs no section table: it takes the id being deleted and removes the weights
    // that mention it.
    EXPECT_EQ(deleted.at(fid(1)).start_probabilities,
              (persist::map<section_id, float>{ { sid(1), 1.0f }, { end_id, 1.0f } }));
    EXPECT_TRUE(deleted.at(fid(1)).transition_probabilities.empty());

    // A clean table comes back equal.
    EXPECT_EQ(cleanup_section_probabilities(sections, deleted), deleted);
}

TEST(cleanups, missing_section_ids_leave_the_list)
{
    auto const sections = persist::table<section>{ make_section(sid(1), "s1") };
    auto const ids = list_of<section_id>({ sid(1), sid(7), sid(1), end_id });
    // Unlike the weights above, a plain list of sections loses end_id along with the unknown 7.
    // Repeats are kept, so section 1 stays twice.
    EXPECT_EQ(cleanup_section_ids(sections, ids), list_of<section_id>({ sid(1), sid(1) }));
    EXPECT_TRUE(cleanup_section_ids(sections, {}).empty());
}

TEST(cleanups, lanes_of_missing_tracks_are_dropped)
{
    auto const tracks = persist::table<track>{ make_track(tid(1), "t1") };
    auto with_lanes = make_section(sid(1), "s1");
    // Track 1 exists but its lane is empty, while track 9 is missing but its lane holds a region.
    with_lanes.regions = { { tid(1), lane{} }, { tid(9), lane{ make_region(rid(1), aid(1)) } } };
    auto const bare = make_section(sid(2), "s2");
    auto const sections = persist::table<section>{ with_lanes, bare };

    auto const result = cleanup_lanes(tracks, sections);
    EXPECT_EQ(result.size(), 2u);
    // What decides is whether the track exists, not whether the lane has content: the empty lane
    // stays, and the lane of track 9 goes together with its region.
    EXPECT_EQ(result.at(sid(1)).regions, (lanes{ { tid(1), lane{} } }));
    EXPECT_EQ(result.at(sid(2)), bare);
}

} // namespace
} // namespace zan::model
