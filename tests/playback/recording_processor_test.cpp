/*
 * Tests the recorder's capture path: rings filled by the real-time side, chunks taken from them on
 * the user side, regions cut at loop wraps, pauses and stops, and finished takes handed to the
 * store and written to files. The block-driven tests run through recorder_fixture and call
 * settle() before checking, so that closures and file writes catch up. The test of lost closures
 * instead pushes samples and calls take_chunk by hand. Since input_sample depends on channel and
 * frame, comparing with input_frames shows samples that were shifted or swapped.
 */
#include "playback/recording_processor.hpp"

#include "audio/audio_file.hpp"
#include "tests/playback/recording_fixture.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace zan::playback {
namespace {

using test::input_sample;
using test::rate;

constexpr double block_seconds = 512.0 / rate;

// Copies into a std::vector, so that a whole channel compares with input_frames in one
// expectation.
std::vector<float> samples_of(persist::vector<float> const& v)
{
    return { v.begin(), v.end() };
}

// The input of channel ch over backend frames [from, from + n).
std::vector<float> input_frames(int ch, std::int64_t from, std::int64_t n)
{
    std::vector<float> out;
    for (std::int64_t f = from; f < from + n; ++f)
        out.push_back(input_sample(ch, f));
    return out;
}

TEST(recording_capture, a_device_without_inputs_has_no_rings_and_records_nothing)
{
    test::recorder_fixture fx{ test::recording_settings_of(0) };
    fx.start();
    fx.recorder.record();
    fx.head.play();
    fx.cycles(10);
    fx.settle();
    EXPECT_TRUE(fx.state().rings.empty());
    // Silence grows with the recorded frames even when there are no inputs: 10 blocks make 5120
    // samples.
    EXPECT_EQ(fx.state().silence.size(), 10u * 512u);
    EXPECT_TRUE(fx.state().channel_samples.empty());
    EXPECT_TRUE(fx.store->cache.entries.empty());
    fx.recorder.stop_recording();
    fx.cycles(2);
    fx.settle();
    EXPECT_TRUE(fx.store->edits.empty());
    // The count must be zero at the end even when a take has nothing to save.
    EXPECT_EQ(fx.state().unsaved_recordings_count, 0);
}

TEST(recording_capture, a_request_while_stopped_waits_for_the_first_playing_stretch)
{
    test::recorder_fixture fx;
    auto p = fx.params.get();
    p.start_time = 2.0;
    fx.params.set(p);
    fx.start();
    fx.recorder.record();
    fx.cycles(5);
    fx.settle();
    EXPECT_EQ(fx.state().unsaved_recordings_count, 0);
    // The request has reached the real-time side, but no take began because nothing was played.
    EXPECT_TRUE(fx.state().rt_start_pending);
    // Stopping before anything played starts no take and keeps the request.
    fx.recorder.stop_recording();
    fx.cycles(2);
    fx.settle();
    // The stop clears rt_recording while rt_start_pending stays set. The record() and play() that
    // follow must still give a single take.
    EXPECT_FALSE(fx.state().rt_recording);
    EXPECT_TRUE(fx.state().rt_start_pending);
    EXPECT_EQ(fx.state().unsaved_recordings_count, 0);
    EXPECT_TRUE(fx.store->cache.entries.empty());

    fx.recorder.record();
    fx.head.play();
    fx.cycles(20);
    fx.recorder.stop_recording();
    fx.cycles(2);
    fx.settle();
    auto const regions = fx.handed_over();
    ASSERT_EQ(regions.size(), 1u);
    // The region starts at the playhead's start time, and the blocks that passed before play() add
    // nothing to its length.
    EXPECT_DOUBLE_EQ(regions[0].start, 2.0);
    EXPECT_DOUBLE_EQ(regions[0].length, 20 * block_seconds);
    EXPECT_DOUBLE_EQ(regions[0].offset, block_seconds); // the latency of one block
    EXPECT_EQ(regions[0].tracks, model::track_set{ test::track_id(1) });
    EXPECT_EQ(fx.state().unsaved_recordings_count, 0);
}

TEST(recording_loops, each_pass_of_a_loop_is_a_region_of_one_file_handed_over_at_its_wrap)
{
    // 4 s are 187.5 blocks of 1024 frames, so every wrap cuts a block in two.
    test::recorder_fixture fx{ test::recording_settings_of(2, 1024) };
    auto p = fx.params.get();
    p.start_time = 1.0;
    p.loop_enabled = true;
    p.loop_start_time = 1.0;
    p.loop_duration = 4.0;
    fx.params.set(p);
    fx.start();
    fx.recorder.record();
    fx.head.play();
    auto const latency = 1024.0 / rate;

    // The first wrap falls at block 187.5 and the second at block 375, so 190 and 380 blocks each
    // lie just past one.
    fx.cycles(190); // past the first wrap
    fx.settle();
    ASSERT_EQ(fx.store->edits.size(), 1u);
    fx.cycles(190);
    fx.settle();
    ASSERT_EQ(fx.store->edits.size(), 2u);
    fx.cycles(120); // 500 blocks: 128000 frames into the third pass
    fx.settle();
    // Only the running pass is still published; the two finished ones went to the store at their
    // wraps.
    auto const published = fx.recorder.regions.get();
    ASSERT_EQ(published.size(), 1u);
    EXPECT_DOUBLE_EQ(published[0].offset, 8.0 + latency);
    // 500 * 1024 = 512000 frames, less two passes of 192000, leaves 128000, about 2.67 s.
    EXPECT_DOUBLE_EQ(published[0].length, 128000.0 / rate);

    fx.recorder.stop_recording();
    fx.cycles(2);
    fx.settle();
    ASSERT_EQ(fx.store->edits.size(), 3u);
    auto const regions = fx.handed_over();
    ASSERT_EQ(regions.size(), 3u);
    double const lengths[] = { 4.0, 4.0, 128000.0 / rate };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(regions[i].audio_id, regions[0].audio_id);
        EXPECT_DOUBLE_EQ(regions[i].start, 1.0);
        // The passes share one file, so each offset lies 4 s further in while the start stays at
        // the loop's start.
        EXPECT_DOUBLE_EQ(regions[i].offset, 4.0 * static_cast<double>(i) + latency);
        EXPECT_DOUBLE_EQ(regions[i].length, lengths[i]);
    }
    auto const paths = fx.paths_handed_over();
    EXPECT_EQ(paths,
              std::vector<std::string>(3, (fx.folder.root / "recordings" / "Guitar.wav").string()));
    // Once the take has ended its last region is in the store and no longer in the published list.
    EXPECT_TRUE(fx.recorder.regions.get().empty());
}

TEST(recording_latency, the_latency_adds_block_system_and_user_latency_and_never_goes_below_zero)
{
    struct latency_case
    {
        int rate;
        std::int64_t buffer;
        std::int64_t system;
        double user;
        double expected;
    };
    // Frames become milliseconds at the case's own rate: 441 + 441 frames at 44100 are 20 ms, and
    // 5 more make 25. In the fourth case 576 frames are 12 ms, and 12 - 15 is held at 0.
    latency_case const cases[] = {
        { 48000, 480, 0, 0.0, 10.0 },   { 44100, 441, 441, 5.0, 25.0 },
        { 48000, 480, 96, -11.0, 1.0 }, { 48000, 480, 96, -15.0, 0.0 },
        { 48000, 480, 0, -1.0e6, 0.0 }, { 96000, 96, 0, 2.5, 3.5 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.expected);
        audio::settings s;
        s.sample_rate = c.rate;
        s.buffer_size = c.buffer;
        s.system_latency = c.system;
        EXPECT_NEAR(
          recording_latency_millis(s, model::recording_settings{ c.user, true }), c.expected, 1e-9);
    }
    auto const a = model::audio_file_id::from_string("00000000-0000-0000-0000-000000000001");
    auto const regions = persist::array<model::recording_region>{
        { a, model::track_set{ test::track_id(1) }, 1.0, 2.0, 3.0 },
        { a, model::track_set{ test::track_id(2) }, 0.5, 0.25, 0.0 },
    };
    // Compensation moves only the offset, here by 0.25 s. Start and length stay, so a region keeps
    // its place on the timeline and reads later audio.
    auto const moved = compensate_latency(regions, 250.0);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(
      moved[0],
      (model::recording_region{ a, model::track_set{ test::track_id(1) }, 1.0, 2.0, 3.25 }));
    EXPECT_EQ(
      moved[1],
      (model::recording_region{ a, model::track_set{ test::track_id(2) }, 0.5, 0.25, 0.25 }));
}

TEST(recording_takes, pausing_ends_the_take_and_resuming_starts_a_new_one_in_its_own_file)
{
    test::recorder_fixture fx;
    fx.start();
    fx.recorder.record();
    fx.head.play();
    fx.cycles(5);
    fx.head.pause();
    fx.cycles(3);
    fx.settle();
    // The pause alone finishes and saves the first take, while the request stays pending and lets
    // resume() start the next take without another record().
    EXPECT_EQ(fx.state().unsaved_recordings_count, 0);
    EXPECT_TRUE(fx.state().rt_start_pending);
    fx.head.resume();
    fx.cycles(6);
    fx.recorder.stop_recording();
    fx.cycles(2);
    fx.settle();

    auto const regions = fx.handed_over();
    auto const paths = fx.paths_handed_over();
    ASSERT_EQ(regions.size(), 2u);
    auto const dir = fx.folder.root / "recordings";
    EXPECT_EQ(
      paths,
      (std::vector<std::string>{ (dir / "Guitar.wav").string(), (dir / "Guitar_2.wav").string() }));
    EXPECT_NE(regions[0].audio_id, regions[1].audio_id);
    EXPECT_DOUBLE_EQ(regions[0].start, 0.0);
    EXPECT_DOUBLE_EQ(regions[0].length, 5 * block_seconds);
    // The playhead stood still during the three paused blocks, so the second take begins where the
    // first ended.
    EXPECT_DOUBLE_EQ(regions[1].start, 5 * block_seconds);
    EXPECT_DOUBLE_EQ(regions[1].length, 6 * block_seconds);
    // The offset counts from the start of the take's own file, so it is again just the latency.
    EXPECT_DOUBLE_EQ(regions[1].offset, block_seconds);

    // Backend frames: one block before play, five recorded, three paused.
    struct file_case
    {
        std::string path;
        std::int64_t from;
        std::int64_t frames;
    };
    // The second file starts at backend block 1 + 5 + 3 = 9.
    file_case const files[] = { { paths[0], 512, 5 * 512 }, { paths[1], 9 * 512, 6 * 512 } };
    for (auto const& f : files) {
        SCOPED_TRACE(f.path);
        auto const audio = audio::load_file(f.path);
        ASSERT_EQ(audio.frames(), f.frames);
        EXPECT_EQ(audio.left.sample_rate, rate);
        for (int ch = 0; ch < 2; ++ch) {
            auto const& side = ch == 0 ? audio.left.samples : audio.right.samples;
            // The tolerance below is one 16-bit step, as the samples come back from a file.
            auto const expected = input_frames(ch, f.from, f.frames);
            for (std::size_t i = 0; i < expected.size(); ++i)
                ASSERT_NEAR(side[i], expected[i], 1.0 / 32768.0) << ch << " " << i;
        }
        // f refers to an element of the files array itself, so its address tells which of the two
        // takes it is.
        auto const* entry = fx.entry(regions[&f == files ? 0 : 1].audio_id);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(std::holds_alternative<audio::stereo_buffer>(entry->data));
    }
}

TEST(recording_takes, a_stopped_recording_is_unfinished_until_its_take_is_dispatched)
{
    struct row
    {
        char const* name;
        int blocks_played;
        bool stop_playhead;
        std::size_t regions;
    };
    row const rows[] = {
        // The take's start and first chunk are still on their way to the
        // user side when the stop comes.
        { "one block in", 1, false, 1 },
        { "while playing", 5, false, 1 },
        { "with the playhead", 5, true, 1 },
        { "before anything played", 0, false, 0 },
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        test::recorder_fixture fx;
        fx.start();
        EXPECT_FALSE(fx.recorder.take_unfinished());
        fx.recorder.record();
        // A mere request counts as unfinished, before anything has been played.
        EXPECT_TRUE(fx.recorder.take_unfinished());
        if (r.blocks_played > 0)
            fx.head.play();
        fx.cycles(std::max(r.blocks_played, 3));
        fx.recorder.stop_recording();
        if (r.stop_playhead)
            fx.head.stop();
        EXPECT_TRUE(fx.recorder.take_unfinished());
        // Cycle by cycle: once the user side says it is finished, one step of
        // the store holds the whole take.
        bool finished = false;
        // The query has to sit between commit() and store.step(). The take's dispatch must already
        // be queued when take_unfinished() turns false, so that a caller needs just one more step
        // of the store to see the regions.
        for (int i = 0; i < 20 && !finished; ++i) {
            fx.engine.eng.commit();
            finished = !fx.recorder.take_unfinished();
            fx.store.step();
            if (finished) {
                EXPECT_EQ(fx.handed_over().size(), r.regions);
            }
            fx.engine.backend.run(fx.engine.config->buffer_size);
        }
        EXPECT_TRUE(finished);
        fx.settle();
        // Nothing more may arrive after the take was called finished.
        EXPECT_EQ(fx.handed_over().size(), r.regions);
    }
}

TEST(recording_rings, blocks_the_user_side_never_takes_leave_every_channel_as_long_as_silence)
{
    zan::test::log_capture log;
    test::recorder_fixture fx;
    fx.start();
    fx.recorder.record();
    fx.head.play();
    fx.cycles(2);
    // 300 blocks without a commit: the rings hold 256 of them.
    fx.engine.backend.run(300 * 512);
    fx.cycles(4);
    fx.settle();

    auto const& s = fx.state();
    auto const length = s.silence.size();
    // 2 + 300 + 4 blocks: silence has the full length although the rings overflowed, and the
    // channels are padded to match it.
    EXPECT_EQ(length, 306u * 512u);
    ASSERT_EQ(s.channel_samples.size(), 2u);
    for (int ch = 0; ch < 2; ++ch) {
        SCOPED_TRACE(ch);
        auto const got = samples_of(s.channel_samples[static_cast<std::size_t>(ch)]);
        ASSERT_EQ(got.size(), length);
        auto const expected = input_frames(ch, 512, static_cast<std::int64_t>(length));
        // Every sample is the input at its own frame, or a zero of the one
        // stretch that was lost.
        std::size_t zeros = 0;
        std::size_t first_zero = length;
        for (std::size_t i = 0; i < length; ++i) {
            // input_sample never gives exactly zero (its closest values are about -0.000009 and
            // 0.000024), so a zero here can only stand for a lost sample.
            if (got[i] == expected[i])
                continue;
            ASSERT_EQ(got[i], 0.0f) << i;
            first_zero = std::min(first_zero, i);
            ++zeros;
        }
        // The ring of 256 blocks keeps one slot free: the block recorded
        // before the flood and 255 of it fit, the other 45 are lost.
        EXPECT_EQ(zeros, 45u * 512u);
        // Two blocks before the flood and 255 of it put the gap at block 257. It ends at block
        // 302, where the last four cycles record again.
        EXPECT_EQ(first_zero, 257u * 512u);
        for (std::size_t i = first_zero; i < first_zero + zeros; ++i)
            ASSERT_EQ(got[i], 0.0f) << i;
        EXPECT_EQ(s.rings[static_cast<std::size_t>(ch)].lost, static_cast<std::int64_t>(zeros));
    }
    fx.recorder.stop_recording();
    fx.cycles(2);
    fx.settle();
    // One line for each of the two channels, not one for each of the 45 lost blocks.
    EXPECT_EQ(log.count("recording lost"), 2u);
    EXPECT_EQ(log.count("of input channel 1"), 1u);
    auto const regions = fx.handed_over();
    ASSERT_EQ(regions.size(), 1u);
    // The loss shortens nothing: the region still spans all 306 blocks.
    EXPECT_DOUBLE_EQ(regions[0].length, 306 * block_seconds);
}

// Plays the real-time side by hand: pushes backend frames [from, from + n)
// of every channel into the rings.
void push_frames(recording_processor_state& s, std::int64_t from, std::int64_t n)
{
    // Samples go in before the matching take_chunk call, because a chunk announces samples that
    // are already in the rings. The result of push is ignored, so n must fit the free space.
    for (std::size_t ch = 0; ch < s.rings.size(); ++ch)
        for (auto f = from; f < from + n; ++f)
            s.rings[ch].samples.push(input_sample(static_cast<int>(ch), f));
}

TEST(recording_rings,
     lost_chunk_closures_leave_their_samples_in_place_and_lost_starts_start_their_take)
{
    test::recorder_fixture fx;
    fx.start();
    auto const& shared = fx.recorder.state();
    auto& s = *shared;
    auto const user = fx.engine.eng.comm().user();
    // Take 1 arrives without its start closure; its second chunk's closure is
    // lost, so the third brings both stretches' samples.
    push_frames(s, 0, 512);
    // The last two numbers are positions in the rings' stream of samples: where the take began and
    // where this chunk ends.
    take_chunk(shared, user, recorded_chunk{ 1, 0.0, 2, 512, true, 0, 512 });
    // The chunk alone began the take and raised the count.
    EXPECT_EQ(s.unsaved_recordings_count, 1);
    push_frames(s, 512, 1024);
    // The chunk itself is 512 frames long, but 1536 - 512 = 1024 samples are waiting. Both
    // stretches are taken, and the region grows over the gap to three blocks.
    take_chunk(shared, user, recorded_chunk{ 1, 2 * block_seconds, 2, 512, true, 0, 1536 });
    EXPECT_EQ(s.silence.size(), 1536u);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ(samples_of(s.channel_samples[static_cast<std::size_t>(ch)]),
                  input_frames(ch, 0, 1536));
    ASSERT_EQ(s.track_regions.at(test::track_id(1)).size(), 1u);
    EXPECT_DOUBLE_EQ(s.track_regions.at(test::track_id(1))[0].length, 3 * block_seconds);

    // Take 2's start and first chunk are lost: its second chunk ends take 1
    // and starts take 2, skipping the samples of the lost chunk.
    push_frames(s, 1536, 1024);
    // 2560 - 1536 = 1024 samples belong to take 2, the first 512 of them from the lost chunk.
    take_chunk(shared, user, recorded_chunk{ 2, 5.0, 2, 512, true, 1536, 2560 });
    EXPECT_EQ(s.take, 2u);
    // Take 1 was finalised as take 2 began, so the count is still one.
    EXPECT_EQ(s.unsaved_recordings_count, 1);
    EXPECT_EQ(s.silence.size(), 1024u);
    EXPECT_EQ(samples_of(s.channel_samples[0]), input_frames(0, 1536, 1024));
    fx.settle();
    auto const regions = fx.handed_over();
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_DOUBLE_EQ(regions[0].length, 3 * block_seconds);
    auto const current = fx.recorder.regions.get();
    ASSERT_EQ(current.size(), 1u);
    EXPECT_NE(current[0].audio_id, regions[0].audio_id);
    EXPECT_DOUBLE_EQ(current[0].start, 5.0);
    // One block is skipped for the lost chunk and one for the latency.
    EXPECT_DOUBLE_EQ(current[0].offset, 2 * block_seconds);
    // Take 1's file is still being written when take 2 names its own.
    EXPECT_EQ(fx.paths_handed_over(),
              std::vector<std::string>{ (fx.folder.root / "recordings" / "Guitar.wav").string() });
    fx.recorder.stop_recording();
    fx.cycles(2);
    fx.settle();
    EXPECT_EQ(fx.paths_handed_over()[1], (fx.folder.root / "recordings" / "Guitar_2.wav").string());
}

} // namespace
} // namespace zan::playback
