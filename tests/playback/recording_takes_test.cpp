/*
 * Tests where a take's audio ends up: which inputs form a pair, what the file is called, and what
 * happens when a folder or a write fails. Regions reach the store with a path before the
 * asynchronous write has run. A write that then fails must be followed by a relink to the new
 * file, or by an entry marked unsaved and an error message. The tests break the file system before
 * the start to make choosing a path fail, or just before the stop to make the write fail, and then
 * compare the store, the log and the disk.
 */
#include "playback/recording_processor.hpp"

#include "audio/audio_file.hpp"
#include "tests/playback/recording_fixture.hpp"
#include "tests/support/file_size_limit.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <vector>

namespace zan::playback {
namespace {

using test::input_sample;
using test::input_track;
using test::rate;

// One block in seconds, about 10.7 ms, the unit of the region times below.
constexpr double take_block = 512.0 / rate;

// The expected side of a pair: input channel c from backend frame 512 on
// (the block before play is not recorded), or zeros for -1.
std::vector<float> expected_side(int c, std::size_t frames)
{
    std::vector<float> out;
    for (std::size_t i = 0; i < frames; ++i)
        out.push_back(c < 0 ? 0.0f : input_sample(c, 512 + static_cast<std::int64_t>(i)));
    return out;
}

// Needs just size() and iteration from Samples, so one helper serves buffers that still grow,
// finished ones and ones read from a file. Comparing the sizes first keeps expected[i] in range. A
// failing ASSERT leaves only this helper, and the calling test goes on. A tolerance of 0.0 asks
// for exact values.
template<typename Samples>
void expect_samples(Samples const& got, std::vector<float> const& expected, double tolerance)
{
    ASSERT_EQ(got.size(), expected.size());
    auto i = std::size_t{ 0 };
    for (auto const x : got) {
        ASSERT_NEAR(x, expected[i], tolerance) << "sample " << i;
        ++i;
    }
}

// A set drops order and repeats, so several edits that name one file count as one name. A test
// that cares about the number of paths has to check it separately.
std::set<std::string> file_names(std::vector<std::string> const& paths)
{
    std::set<std::string> names;
    for (auto const& p : paths)
        names.insert(test::fs::path{ p }.filename().string());
    return names;
}

TEST(recording_pairs, a_track_records_the_two_inputs_it_names_that_the_device_has)
{
    struct pair_case
    {
        model::channel_list inputs;
        int left; // -1: silence; both -1: nothing recorded
        int right;
    };
    // A track needs exactly two inputs: { 0 } and { 0, 1, 0 } record nothing. An input the device
    // lacks becomes a silent side, as 5 does in { 0, 5 }. When both are missing, as in { 7, 9 },
    // there is no recording at all.
    pair_case const cases[] = {
        { { 0 }, -1, -1 },  { { 0, 1, 0 }, -1, -1 }, { { 1, 0 }, 1, 0 },   { { 0, 5 }, 0, -1 },
        { { 1, 1 }, 1, 1 }, { { -1, 1 }, -1, 1 },    { { 7, 9 }, -1, -1 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << " " << c.right);
        test::recorder_fixture fx{ test::recording_settings_of(2),
                                   { input_track(1, "Bass", c.inputs) } };
        fx.start();
        fx.recorder.record();
        fx.head.play();
        fx.cycles(3);
        fx.settle();
        auto const records = c.left >= 0 || c.right >= 0;
        // The cache gets its entry while the take is still running, and none for a track without a
        // usable pair.
        ASSERT_EQ(fx.store->cache.entries.size(), records ? 1u : 0u);
        if (records) {
            auto const& [id, entry] = *fx.store->cache.entries.begin();
            // During the take the entry holds the growing type; after the stop it must hold a
            // stereo_buffer.
            auto const* growing = std::get_if<audio::recording_stereo_buffer>(&entry.data);
            ASSERT_NE(growing, nullptr);
            EXPECT_EQ(growing->left.sample_rate, rate);
            // In memory the samples are exact, hence a tolerance of zero. The file checks further
            // down allow one 16-bit step.
            expect_samples(growing->left.samples, expected_side(c.left, 3 * 512), 0.0);
            expect_samples(growing->right.samples, expected_side(c.right, 3 * 512), 0.0);
        }
        fx.recorder.stop_recording();
        fx.cycles(2);
        fx.settle();
        if (!records) {
            // Without a pair there is nothing to hand over, so the checks of the file below do not
            // apply.
            EXPECT_TRUE(fx.store->edits.empty());
            continue;
        }
        auto const paths = fx.paths_handed_over();
        ASSERT_EQ(paths.size(), 1u);
        auto const& entry = fx.store->cache.entries.begin()->second;
        auto const* final = std::get_if<audio::stereo_buffer>(&entry.data);
        ASSERT_NE(final, nullptr);
        expect_samples(final->left.samples, expected_side(c.left, 3 * 512), 0.0);
        expect_samples(final->right.samples, expected_side(c.right, 3 * 512), 0.0);
        auto const file = audio::load_file(paths[0]);
        EXPECT_EQ(file.left.sample_rate, rate);
        // Among the cases that get here only { 1, 1 } has the same input on both sides, and its
        // loaded file holds one set of samples for both.
        EXPECT_EQ(file.shares_samples(), c.left == c.right);
        expect_samples(file.left.samples, expected_side(c.left, 3 * 512), 1.0 / 32768.0);
        expect_samples(file.right.samples, expected_side(c.right, 3 * 512), 1.0 / 32768.0);
    }
}

TEST(recording_names, files_are_named_after_their_tracks_and_never_replace_a_file)
{
    struct name_case
    {
        std::vector<model::track> tracks;
        std::vector<std::string> existing;
        std::set<std::string> expected;
    };
    // Tracks on different pairs need files of their own, so equal names get _2, _3 and so on.
    // Slash and colon become underscores. Both "." and ".." turn into two underscores, and the
    // second of them then gets _2, which makes ___2.wav. An empty name stays empty and leaves just
    // the extension.
    name_case const cases[] = {
        { { input_track(1, "Guitar", { 0, 1 }),
            input_track(2, "Guitar", { 1, 0 }),
            input_track(3, "Guitar", { 0, 0 }) },
          {},
          { "Guitar.wav", "Guitar_2.wav", "Guitar_3.wav" } },
        { { input_track(1, "a/b:c") }, {}, { "a_b_c.wav" } },
        { { input_track(1, "."), input_track(2, "..", { 1, 0 }) }, {}, { "__.wav", "___2.wav" } },
        { { input_track(1, ""), input_track(2, "", { 1, 0 }) }, {}, { ".wav", "_2.wav" } },
        // Within a take names differ in more than case; against existing
        // files the (case-sensitive) file system decides.
        { { input_track(1, "Voice"), input_track(2, "voice", { 1, 0 }) },
          { "Voice.wav" },
          { "Voice_2.wav", "voice.wav" } },
        { { input_track(1, "Keys"), input_track(2, "keys", { 1, 0 }) },
          {},
          { "Keys.wav", "keys_2.wav" } },
    };
    // In the Voice case the first track finds Voice.wav taken and becomes Voice_2; "voice" then
    // clashes with neither and keeps its name. In the Keys case the clash is within the take, so
    // "keys" becomes keys_2.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.tracks[0].name);
        test::recorder_fixture fx{ test::recording_settings_of(2), c.tracks };
        auto const dir = fx.folder.root / "recordings";
        // Made before the start, so that the existing files are in place when the take looks for
        // free names.
        test::fs::create_directories(dir);
        for (auto const& name : c.existing)
            std::ofstream{ dir / name } << "keep";
        fx.start();
        fx.take(3);
        EXPECT_EQ(file_names(fx.paths_handed_over()), c.expected);
        for (auto const& name : c.expected)
            EXPECT_TRUE(test::fs::is_regular_file(dir / name)) << name;
        // The old content shows that the take wrote beside the file and not over it.
        for (auto const& name : c.existing) {
            std::ifstream in{ dir / name };
            std::string kept;
            in >> kept;
            EXPECT_EQ(kept, "keep");
        }
    }
}

TEST(recording_names, tracks_on_one_pair_share_one_file_and_buffer_with_a_region_each)
{
    test::recorder_fixture fx{ test::recording_settings_of(2),
                               { input_track(2, "Second"), input_track(1, "First") } };
    // Track order, not id order, makes the name.
    auto a = fx.arrangement.get();
    a.track_order = { test::track_id(1), test::track_id(2) };
    fx.arrangement.set(a);
    fx.start();
    fx.recorder.record();
    fx.head.play();
    fx.cycles(3);
    fx.settle();
    EXPECT_EQ(fx.store->cache.entries.size(), 1u);
    // Two armed tracks on inputs 0 and 1 give two regions but one cache entry, as the audio
    // depends on the pair and not on the track.
    EXPECT_EQ(fx.recorder.regions.get().size(), 2u);
    fx.recorder.stop_recording();
    fx.cycles(2);
    fx.settle();
    auto const regions = fx.handed_over();
    ASSERT_EQ(regions.size(), 2u);
    // The shared id points both regions at the same audio, while their track sets tell them apart.
    EXPECT_EQ(regions[0].audio_id, regions[1].audio_id);
    EXPECT_NE(regions[0].tracks, regions[1].tracks);
    EXPECT_EQ(file_names(fx.paths_handed_over()), std::set<std::string>{ "First+Second.wav" });
    EXPECT_EQ(fx.store->cache.entries.size(), 1u);
}

TEST(recording_names, a_disarmed_track_hands_its_region_over_and_rearmed_goes_on_in_the_same_file)
{
    test::recorder_fixture fx;
    fx.start();
    fx.recorder.record();
    fx.head.play();
    fx.cycles(5);
    fx.settle();
    EXPECT_TRUE(fx.store->edits.empty());
    fx.armed.set({});
    fx.cycles(2);
    // Disarming alone closes the region and hands it over; the take goes on.
    ASSERT_EQ(fx.store->edits.size(), 1u);
    fx.cycles(1);
    fx.settle();
    // 5 + 2 + 1 = 8 blocks have been recorded when the track is armed again.
    fx.armed.set({ test::track_id(1) });
    fx.cycles(2);
    fx.settle();
    fx.recorder.stop_recording();
    fx.cycles(2);
    fx.settle();

    auto const regions = fx.handed_over();
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].audio_id, regions[1].audio_id);
    EXPECT_EQ(fx.paths_handed_over()[0], fx.paths_handed_over()[1]);
    EXPECT_DOUBLE_EQ(regions[0].start, 0.0);
    EXPECT_DOUBLE_EQ(regions[0].length, 5 * take_block);
    EXPECT_DOUBLE_EQ(regions[1].start, 8 * take_block);
    EXPECT_DOUBLE_EQ(regions[1].offset, 9 * take_block); // 8 blocks in, plus the latency
    EXPECT_DOUBLE_EQ(regions[1].length, 2 * take_block);
    auto const file = audio::load_file(fx.paths_handed_over()[0]);
    // The file also holds the three blocks recorded while the track was disarmed: 5 + 3 + 2 = 10.
    // That keeps the second region's offset in step with the time since the take began.
    EXPECT_EQ(file.frames(), 10 * 512);
}

TEST(recording_files, a_take_its_folder_cannot_hold_moves_to_the_temporary_folder_or_stays_cached)
{
    enum class failure
    {
        folder_gone,     // the document's folder fails, the temporary one takes it
        looped,          // the same over a loop, its regions handed over at the wraps
        file_size_limit, // every write fails: no folder takes it
    };
    for (auto const how : { failure::folder_gone, failure::looped, failure::file_size_limit }) {
        SCOPED_TRACE(static_cast<int>(how));
        zan::test::log_capture log;
        test::recorder_fixture fx;
        if (how == failure::looped) {
            auto p = model::playback_params{};
            p.loop_enabled = true;
            // Five blocks over a loop of two give passes of 2, 2 and 1 blocks, so three regions.
            p.loop_duration = 2 * take_block;
            fx.params.set(p);
        }
        fx.start();
        fx.recorder.record();
        fx.head.play();
        fx.cycles(5);
        fx.settle();
        auto const dir = fx.folder.root / "recordings";
        auto const path = (dir / "Guitar.wav").string();
        // The take has already picked its path in this folder. A plain file in the folder's place
        // makes the write fail and keeps the folder from being made again.
        if (how != failure::file_size_limit) {
            test::fs::remove_all(dir);
            std::ofstream{ dir } << "not a folder";
        }
        {
            // The limit has to last until settle() is done, as the write may run at any time up to
            // then. It is lifted at the end of this scope, before the checks.
            std::optional<zan::test::file_size_limit> limit;
            if (how == failure::file_size_limit)
                limit.emplace(1000);
            fx.recorder.stop_recording();
            fx.cycles(2);
            fx.settle();
        }
        auto const moved = (fx.folder.temporary_recordings() / "Guitar.wav").string();
        auto const kept = how == failure::file_size_limit;
        EXPECT_FALSE(test::fs::exists(path));
        EXPECT_EQ(test::fs::exists(moved), !kept);
        EXPECT_EQ(log.count("failed to write recording " + path + ": "), 1u);

        // Every region of the take, those handed over at the wraps too,
        // names the take's one audio file id.
        auto const regions = fx.handed_over();
        ASSERT_EQ(regions.size(), how == failure::looped ? 3u : 1u);
        auto const id = regions[0].audio_id;
        for (auto const& r : regions)
            EXPECT_EQ(r.audio_id, id);
        // Regions are handed over before the write is known to have failed, so the document first
        // gets the old path.
        EXPECT_EQ(fx.paths_handed_over()[0], path);
        ASSERT_EQ(fx.store->cache.entries.size(), 1u);
        auto const* entry = fx.entry(id);
        ASSERT_NE(entry, nullptr);
        auto const* audio = std::get_if<audio::stereo_buffer>(&entry->data);
        ASSERT_NE(audio, nullptr);
        // The loop does not shorten the audio: all five blocks are there, 2560 frames.
        EXPECT_EQ(audio->frames(), 5 * 512);

        auto const& messages = fx.store->messages;
        // The failed write is reported in all three cases; the second message comes only when the
        // temporary folder could not take the file either.
        ASSERT_EQ(messages.size(), kept ? 2u : 1u);
        EXPECT_EQ(messages[0].type, model::message_type::error);
        // rfind with position 0 matches only at the start, so the test asks for this prefix and
        // leaves the reason after the colon open.
        EXPECT_EQ(messages[0].content.rfind("failed to write recording " + path + ": ", 0), 0u);
        EXPECT_EQ(entry->unsaved, kept);
        // No region the document ends up with names a missing file, unless
        // the user was told that take is unsaved.
        auto const named = fx.store->relinks.empty()
                             ? path
                             : std::get<model::local_file_path>(fx.store->relinks.back().path).path;
        // named is the path the document ends up with: that of the last relink if there was one,
        // else the path from the edits.
        EXPECT_EQ(test::fs::is_regular_file(named), !kept) << named;
        if (kept) {
            // The audio stays in memory under the path the document knows,
            // marked for the next save to write.
            EXPECT_EQ(entry->path, model::audio_file_path{ model::local_file_path{ path } });
            EXPECT_TRUE(fx.store->relinks.empty());
            EXPECT_EQ(messages[1].type, model::message_type::error);
            EXPECT_EQ(messages[1].content,
                      "recording " + path +
                        " is unsaved: no folder could take it, its audio stays in memory until "
                        "the next save");
            // The second failed attempt must leave no partial file behind.
            EXPECT_FALSE(test::fs::exists(fx.folder.temporary_recordings() / "Guitar.wav"));
            continue;
        }
        // The cache, then the document, follow the take to its new file.
        auto const at = model::audio_file_path{ model::local_file_path{ moved } };
        EXPECT_EQ(entry->path, at);
        // One relink is enough even for the looped take, because it goes by audio id and the three
        // regions share it.
        EXPECT_EQ(fx.store->relinks,
                  (std::vector<model::relink_recorded_audio_action>{ { id, at } }));
        auto const file = audio::load_file(moved);
        EXPECT_EQ(file.frames(), 5 * 512);
        expect_samples(file.left.samples, expected_side(0, 5 * 512), 1.0 / 32768.0);
    }
}

TEST(recording_files, a_take_written_elsewhere_takes_a_free_name)
{
    test::recorder_fixture fx;
    test::fs::create_directories(fx.folder.temporary_recordings());
    // Guitar.wav is free beside the document but taken here, so a name has to be searched for
    // again in the new folder.
    std::ofstream{ fx.folder.temporary_recordings() / "Guitar.wav" } << "keep";
    fx.start();
    fx.recorder.record();
    fx.head.play();
    fx.cycles(3);
    fx.settle();
    auto const dir = fx.folder.root / "recordings";
    // The folder breaks after the take has chosen its path, so the failure comes at the write and
    // not at the start.
    test::fs::remove_all(dir);
    std::ofstream{ dir } << "not a folder";
    fx.recorder.stop_recording();
    fx.cycles(2);
    fx.settle();
    auto const moved = fx.folder.temporary_recordings() / "Guitar_2.wav";
    ASSERT_EQ(fx.store->relinks.size(), 1u);
    EXPECT_EQ(fx.store->relinks[0].path,
              model::audio_file_path{ model::local_file_path{ moved.string() } });
    EXPECT_EQ(audio::load_file(moved.string()).frames(), 3 * 512);
    std::ifstream in{ fx.folder.temporary_recordings() / "Guitar.wav" };
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep");
}

TEST(recording_files, a_take_goes_to_the_temporary_folder_when_none_can_be_made_beside_the_document)
{
    zan::test::log_capture log;
    test::recorder_fixture fx;
    auto const blocked = fx.folder.root / "blocked";
    test::fs::create_directories(blocked);
    // A plain file of this name keeps the folder from being created, so the take turns to the
    // temporary folder when it picks its path, before its file is written.
    std::ofstream{ blocked / "recordings" } << "a file";
    fx.document_path.set((blocked / "song.zancomposer").string());
    fx.start();
    fx.take(3);
    auto const dir = (blocked / "recordings").string();
    EXPECT_EQ(log.count("can't start recording, failed to create the 'recordings' directory at " +
                        dir + ": "),
              1u);
    auto const expected = (fx.folder.temporary_recordings() / "Guitar.wav").string();
    // The first path the document gets is already the temporary one, unlike after a failed write,
    // where the edits name the old path.
    EXPECT_EQ(fx.paths_handed_over(), std::vector<std::string>{ expected });
    EXPECT_TRUE(test::fs::is_regular_file(expected));
}

TEST(recording_files, a_pair_without_a_file_hands_nothing_over_and_says_so_at_once)
{
    struct no_file_case
    {
        std::string name;
        bool folders_blocked;
        std::string logged;
    };
    // The first case fails in making either folder. In the second the folders work, but a name of
    // 300 characters is longer than common file systems allow, so the check for an existing file
    // fails.
    no_file_case const cases[] = {
        { "Guitar",
          true,
          "can't start recording, failed to create the 'recordings' directory at " },
        { std::string(300, 'x'),
          false,
          "can't start recording, failed to check existence of a file " },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.logged);
        zan::test::log_capture log;
        test::recorder_fixture fx{ test::recording_settings_of(2), { input_track(1, c.name) } };
        if (c.folders_blocked) {
            std::ofstream{ fx.folder.root / "recordings" } << "a file";
            // The temporary folder cannot be made under a file either.
            std::ofstream{ fx.folder.root / "tmp" / "zantor" } << "a file";
        }
        fx.start();
        fx.recorder.record();
        fx.head.play();
        fx.cycles(2);
        fx.settle();
        EXPECT_GE(log.count(c.logged), 1u);
        // The user is told once, while the take is still running and not only after the stop.
        ASSERT_EQ(fx.store->messages.size(), 1u);
        EXPECT_EQ(fx.store->messages[0].type, model::message_type::error);
        fx.recorder.stop_recording();
        fx.cycles(2);
        fx.settle();
        EXPECT_TRUE(fx.store->edits.empty());
        // Without a path there is neither a region nor a cache entry, and the recorded samples are
        // dropped when the take is finalised.
        EXPECT_TRUE(fx.store->cache.entries.empty());
        EXPECT_EQ(log.count("finalize_recording, discarding audio"), 1u);
    }
}

TEST(recording_files, a_take_stopped_just_before_the_engine_closes_is_written)
{
    // The document lies outside the fixture's own folder, which goes with it.
    test::scratch_folder outside;
    auto const path = outside.root / "recordings" / "Guitar.wav";
    {
        // The end of this scope destroys the fixture and closes its engine while the write is
        // still queued. The file must exist afterwards.
        test::recorder_fixture fx;
        fx.document_path.set((outside.root / "song.zancomposer").string());
        fx.start();
        fx.recorder.record();
        fx.head.play();
        fx.cycles(3);
        fx.recorder.stop_recording();
        // The block sees the stop; the next commit finalises the take and
        // queues its write, and the application closes before it runs.
        fx.cycle();
        fx.engine.eng.commit();
        fx.store.step();
        // The region is in the store although its file does not exist yet. The two assertions make
        // sure the test has hit this window; otherwise it would show nothing about closing.
        ASSERT_EQ(fx.handed_over().size(), 1u);
        ASSERT_FALSE(test::fs::exists(path));
    }
    ASSERT_TRUE(test::fs::is_regular_file(path));
    auto const file = audio::load_file(path.string());
    expect_samples(file.left.samples, expected_side(0, 3 * 512), 1.0 / 32768.0);
    expect_samples(file.right.samples, expected_side(1, 3 * 512), 1.0 / 32768.0);
}

TEST(recording_files, a_take_logs_its_count_its_files_and_surplus_finalisations)
{
    zan::test::log_capture log;
    test::recorder_fixture fx;
    fx.start();
    fx.recorder.record();
    fx.head.play();
    fx.cycles(3);
    fx.recorder.stop_recording();
    fx.engine.eng.commit();
    // Two blocks before the user side answers: two finalisations travel.
    fx.engine.backend.run(2 * 512);
    fx.settle();
    auto const path = (fx.folder.root / "recordings" / "Guitar.wav").string();
    auto const texts = log.texts();
    std::vector<std::string> const expected = {
        "setting rt_unsaved_recordings_count to 1",
        "setting rt_unsaved_recordings_count to 0",
        "finalize_recording: nothing to finalize",
        "finalize_recording, " + path,
    };
    // The whole log is compared, so an extra line fails too. The count goes back to 0 just once,
    // and the line with the path comes last, after the surplus finalisation.
    EXPECT_EQ(texts, expected);
}

} // namespace
} // namespace zan::playback
