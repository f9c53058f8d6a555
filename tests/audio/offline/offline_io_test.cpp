/*
 * Checks the backend that renders to a sound file as fast as it is stepped. Starting it opens a
 * temporary file beside the target and reports the settings in force; each step asks the callback
 * for blocks and writes them; finishing, or the normal end of the handle, puts the file under its
 * real name. The first tests drive it with a recorder in the engine's place, later ones also
 * through a real engine. Many of them look at the folder afterwards, since a failed or cancelled
 * render must leave an earlier file untouched and no temporary behind.
 */
#include "audio/offline_io.hpp"

#include "audio/audio_file.hpp"
#include "audio/engine.hpp"
#include "lib/flux/state.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/support/file_size_limit.hpp"
#include "tests/support/held_child.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <vector>

using namespace zan::audio;
using zan::test::error_of;
using zan::test::file_size_limit;
using zan::test::temp_folder;

namespace {

// What one block callback received. `step_frames` is what remains of the step including this
// block, so a step of 65 in blocks of 64 gives 64 of 65, then 1 of 1.
struct call
{
    std::int64_t frames;
    std::int64_t step_frames;
    bool has_inputs;
};

// Drives the backend as the engine would: every block is a ramp of the
// frame counter on channel 0 and its negative on channel 1, times `level`.
struct recorder
{
    std::vector<settings> prepared;
    std::vector<call> calls;
    std::vector<std::string> errors;
    // Runs on across blocks and steps and is not reset by start, so a lost, repeated or swapped
    // block shows as a jump in the ramp.
    std::int64_t frame = 0;
    float level = 1.f;

    // The callbacks keep a pointer to this recorder, so it has to outlive the handle; the tests
    // declare it first for that reason.
    io_interface::handle start(offline_io& io, const settings& s)
    {
        return io.start(
          s,
          [this](const settings& in_force) { prepared.push_back(in_force); },
          [this](frames_t frames, float** outputs, float** inputs, frames_t step_frames) {
              calls.push_back({ frames, step_frames, inputs != nullptr });
              for (std::int64_t f = 0; f < frames; ++f, ++frame) {
                  // The ramp repeats every 1000 frames: frame 1250 gives 0.25 at level 1. Levels
                  // above 1 push its upper part beyond full scale.
                  outputs[0][f] = level * static_cast<float>(frame % 1000) / 1000.f;
                  outputs[1][f] = -outputs[0][f];
              }
          },
          [this](error_type, const std::string& text) { errors.push_back(text); });
    }
};

settings file_settings(const std::string& path, frames_t block = 1024)
{
    auto s = settings{};
    s.device = path;
    s.buffer_size = block;
    s.sample_rate = 44100;
    s.bit_depth = 24;
    return s;
}

} // namespace

TEST(offline_io, steps_are_cut_into_blocks_of_the_buffer_size)
{
    struct row
    {
        std::int64_t block;
        std::int64_t step;
        std::vector<call> calls;
    };
    // A step of 0 makes no call at all, and 65536 frames divide into eight full blocks with no
    // empty one after them.
    const row rows[] = {
        { 64, 0, {} },
        { 64, 64, { { 64, 64, false } } },
        { 64, 65, { { 64, 65, false }, { 1, 1, false } } },
        { 8192,
          65536,
          { { 8192, 65536, false },
            { 8192, 57344, false },
            { 8192, 49152, false },
            { 8192, 40960, false },
            { 8192, 32768, false },
            { 8192, 24576, false },
            { 8192, 16384, false },
            { 8192, 8192, false } } },
    };
    auto dir = temp_folder{};
    for (auto& r : rows) {
        auto io = offline_io{};
        auto rec = recorder{};
        auto path = dir.file("steps.wav");
        {
            // The inner scope ends the handle, which completes the file, before the probe below
            // reads it.
            auto handle = rec.start(io, file_settings(path, r.block));
            EXPECT_FALSE(io.is_async());
            EXPECT_TRUE(handle.running());
            handle.step(r.step);
        }
        ASSERT_EQ(rec.calls.size(), r.calls.size()) << r.step;
        for (std::size_t i = 0; i < r.calls.size(); ++i) {
            EXPECT_EQ(rec.calls[i].frames, r.calls[i].frames) << r.step << " #" << i;
            EXPECT_EQ(rec.calls[i].step_frames, r.calls[i].step_frames) << r.step << " #" << i;
            EXPECT_FALSE(rec.calls[i].has_inputs);
        }
        // This also covers the step of 0, which still has to leave a readable file, with no frames
        // in it.
        EXPECT_EQ(zan::test::probe(path).frames, r.step);
    }
}

TEST(offline_io, the_written_file_holds_every_block_in_the_chosen_format)
{
    auto dir = temp_folder{};
    auto path = dir.file("Mix.FLAC");
    auto io = offline_io{};
    auto rec = recorder{};
    auto s = file_settings(path, 100);
    {
        auto handle = rec.start(io, s);
        // Preparation happens inside start, before the first step, and just once.
        ASSERT_EQ(rec.prepared.size(), 1u);
        EXPECT_EQ(rec.prepared[0], s);
        // With blocks of 100 this is 100, 100 and 50. The 50 frames stepped after close() bring
        // the file to the 300 expected below.
        handle.step(250);
        handle.close();
        // Still appends after a flush.
        handle.step(50);
    }
    auto info = zan::test::probe(path);
    EXPECT_EQ(info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, 44100);
    auto sound = load_file(path);
    ASSERT_EQ(sound.frames(), 300);
    for (std::int64_t f = 0; f < 300; ++f) {
        // A 24-bit step is about 0.00000012, so this tolerance covers rounding and still tells
        // neighbouring ramp values, 0.001 apart, from each other.
        EXPECT_NEAR(sound.left.samples[f], (f % 1000) / 1000.f, 1e-6) << f;
        EXPECT_NEAR(sound.right.samples[f], -(f % 1000) / 1000.f, 1e-6) << f;
    }
    // A single entry shows that the temporary file is gone as well.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{ "Mix.FLAC" });
}

TEST(offline_io, samples_beyond_full_scale_are_clipped_not_wrapped)
{
    auto dir = temp_folder{};
    auto path = dir.file("loud.wav");
    auto io = offline_io{};
    auto rec = recorder{};
    rec.level = 2.f;
    {
        auto handle = rec.start(io, file_settings(path));
        handle.step(1000);
    }
    auto sound = load_file(path);
    EXPECT_NEAR(sound.left.samples[250], 0.5f, 1e-4);
    // Frame 750 is 2 * 0.75 = 1.5 and must come back as full scale, while frame 250 at 2 * 0.25 =
    // 0.5 passes unchanged.
    EXPECT_NEAR(sound.left.samples[750], 1.f, 1e-4);
    EXPECT_NEAR(sound.right.samples[750], -1.f, 1e-4);
}

TEST(offline_io, lossy_files_get_a_variable_rate_and_the_compression_level)
{
    auto dir = temp_folder{};
    auto sizes = std::vector<std::size_t>{};
    for (double compression : { 0.0, 1.0 }) {
        // The count of sizes so far numbers the files, so the two renders become out0.mp3 and
        // out1.mp3 and sizes[0] belongs to compression 0.
        auto path = dir.file("out" + std::to_string(sizes.size()) + ".mp3");
        auto io = offline_io{};
        auto rec = recorder{};
        auto s = file_settings(path);
        s.compression = compression;
        {
            auto handle = rec.start(io, s);
            handle.step(44100);
        }
        auto bytes = zan::test::read_bytes(path);
        EXPECT_NE(bytes.find("Xing"), std::string::npos) << compression;
        sizes.push_back(bytes.size());
    }
    EXPECT_LT(sizes[1] * 2, sizes[0]);
}

TEST(offline_io, the_target_appears_only_when_the_file_is_complete)
{
    auto dir = temp_folder{};
    auto path = dir.file("render.wav");
    auto io = offline_io{};
    auto rec = recorder{};
    auto handle = rec.start(io, file_settings(path));
    handle.step(5000);
    EXPECT_FALSE(std::filesystem::exists(path));
    // The one entry is the temporary file, which lies in the target's own folder.
    EXPECT_EQ(dir.entries().size(), 1u);
    // Ending the handle without an error completes the file, even though finish() was not called.
    handle.reset();
    EXPECT_EQ(dir.entries(), std::vector<std::string>{ "render.wav" });
    EXPECT_EQ(zan::test::probe(path).frames, 5000);
}

// A killed render leaves its temporary file, named as every temporary file
// is; a later render beside it removes it as soon as its writer is gone,
// however young, never while the render still runs.
TEST(offline_io, what_a_killed_render_leaves_goes_with_a_later_render)
{
    auto dir = temp_folder{};
    auto path = dir.file("render.wav");
    // A complete short render in the same folder: its handle ends with the lambda, which puts
    // other.wav in place. Calling it twice replaces that file.
    auto const render_beside = [&] {
        auto io = offline_io{};
        auto rec = recorder{};
        auto handle = rec.start(io, file_settings(dir.file("other.wav")));
        handle.step(100);
    };
    std::vector<std::string> left;
    {
        zan::test::held_child render{ [&](auto const& hold) {
            auto io = offline_io{};
            auto rec = recorder{};
            auto handle = rec.start(io, file_settings(path));
            handle.step(5000);
            // The child stops here with its handle still open, so its file stays a temporary one
            // and is not completed.
            hold();
        } };
        ASSERT_TRUE(render.held()) << "the child renders";
        left = dir.entries();
        ASSERT_EQ(left.size(), 1u);
        EXPECT_TRUE(std::regex_match(left[0], std::regex{ R"(\.render\.wav\.tmp-[0-9a-f]{8})" }))
          << left[0];
        render_beside();
        // Directory order is not defined, hence the sort; the leading dot puts the temporary name
        // before other.wav.
        auto entries = dir.entries();
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, (std::vector<std::string>{ left[0], "other.wav" }))
          << "the render still runs";
    }
    // The held child is gone with the scope above, so this time its leftover has to disappear.
    render_beside();
    EXPECT_EQ(dir.entries(), std::vector<std::string>{ "other.wav" });
}

TEST(offline_io, a_render_cancelled_by_an_exception_leaves_no_file)
{
    auto dir = temp_folder{};
    auto path = dir.file("cancelled.wav");
    zan::test::write_bytes(path, "previous render");
    auto io = offline_io{};
    auto rec = recorder{};
    try {
        // The handle lives inside the try block, so the exception destroys it while the stack
        // unwinds. The same destruction in a normal exit completes the file; here it has to
        // discard it and leave the earlier one alone.
        auto handle = rec.start(io, file_settings(path));
        handle.step(5000);
        throw std::runtime_error{ "render_cancelled" };
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{ "cancelled.wav" });
    EXPECT_EQ(zan::test::read_bytes(path), "previous render");
}

TEST(offline_io, a_failed_write_reaches_the_caller_and_leaves_no_file)
{
    auto dir = temp_folder{};
    auto path = dir.file("big.wav");
    auto config = zan::flux::state<settings, zan::flux::automatic_tag>{ file_settings(path) };
    auto io = offline_io{};
    auto eng = engine{ io, config, engine::log_error };
    eng.start();

    auto text = std::string{};
    {
        // A file size limit makes the writes fail part of the way through.
        auto limit = file_size_limit{ 64 * 1024 };
        // One second of 24-bit stereo is 44100 * 6 = 264600 bytes, well beyond the 65536 allowed,
        // so the failure comes in the middle of the step.
        text = error_of([&] { eng.step(44100); });
        // Once a write has failed, a later step reports the same error again instead of writing on
        // after a gap.
        EXPECT_EQ(error_of([&] { eng.step(64); }), text);
    }
    eng.stop();

    EXPECT_TRUE(text.starts_with("error while writing file '" + path + "': ")) << text;
    EXPECT_TRUE(dir.entries().empty());
}

TEST(offline_io, files_that_cannot_be_made_fail_before_anything_is_written)
{
    auto dir = temp_folder{};
    auto io = offline_io{};
    auto rec = recorder{};
    auto nowhere = dir.file("missing/out.wav");
    auto text = error_of([&] { rec.start(io, file_settings(nowhere)); });
    EXPECT_TRUE(text.starts_with("error while opening file '" + nowhere + "': ")) << text;
    EXPECT_EQ(error_of([&] { rec.start(io, file_settings(dir.file("out.aif"))); }),
              "unknown extension: .aif");
    std::filesystem::create_directory(dir.file("taken.wav"));
    // A folder in the target's place is found at the start, not after a long render when the
    // finished file is to take its name.
    EXPECT_EQ(error_of([&] { rec.start(io, file_settings(dir.file("taken.wav"))); }),
              "error while opening file '" + dir.file("taken.wav") + "': is a directory");
    auto odd = file_settings(dir.file("out.wav"));
    odd.bit_depth = 20;
    EXPECT_EQ(error_of([&] { rec.start(io, odd); }), "invalid bit depth: 20");
    // A start that fails does not get as far as preparing the processors, and the folder check
    // below shows that it leaves no temporary file.
    EXPECT_TRUE(rec.prepared.empty());
    EXPECT_EQ(dir.entries(), std::vector<std::string>{ "taken.wav" });
}

namespace {

// Renders `frames` of the recorder's ramp through an engine, as a render
// does: steps of 8192 frames, then finish. Returns the first error, or
// "no error".
std::string render_through_engine(const std::string& path, std::int64_t frames)
{
    auto config = zan::flux::state<settings, zan::flux::automatic_tag>{ file_settings(path, 1024) };
    auto io = offline_io{};
    auto eng = engine{ io, config, engine::log_error };
    eng.start();
    // The last step takes what is left: 20000 frames are stepped as 8192, 8192 and 3616.
    for (std::int64_t done = 0; done < frames; done += 8192) {
        auto text = error_of([&] { eng.step(std::min<std::int64_t>(8192, frames - done)); });
        if (text != "no error") {
            // After a failed step the engine is stopped and finish is skipped, so the caller gets
            // the error of the step itself.
            eng.stop();
            return text;
        }
    }
    // Errors that show up just when the file is completed, such as a failed flush, are returned
    // the same way as those of a step.
    return error_of([&] { eng.finish(); });
}

// The limit is relative because the size of a compressed file is not known beforehand; the test
// measures it with a complete render first.
struct size_limit_case
{
    const char* extension;
    // Fraction of the finished file's size at which writes start failing.
    double limit;
};

} // namespace

TEST(offline_io, a_file_limit_hit_while_writing_or_closing_fails_the_render_and_keeps_the_old_file)
{
    // caf (ALAC) only at completion: libsndfile keeps the ALAC packets in a
    // file of its own and crashes when a write there fails mid-stream.
    const size_limit_case cases[] = {
        { ".wav", 0.5 },  { ".wav", 0.999 }, { ".flac", 0.5 }, { ".flac", 0.999 }, { ".ogg", 0.5 },
        { ".ogg", 0.99 }, { ".mp3", 0.5 },   { ".mp3", 0.99 }, { ".caf", 0.995 },
    };
    const std::int64_t frames = 3 * 44100;
    for (auto& c : cases) {
        SCOPED_TRACE(std::string{ c.extension } + " limited at " + std::to_string(c.limit));
        auto dir = temp_folder{};
        auto finished = dir.file(std::string{ "whole" } + c.extension);
        ASSERT_EQ(render_through_engine(finished, frames), "no error");
        auto size = std::filesystem::file_size(finished);

        auto path = dir.file(std::string{ "render" } + c.extension);
        zan::test::write_bytes(path, "previous render");
        auto text = std::string{};
        {
            // At 0.5 the writes fail well inside the render. Close to 1 all but the tail fits, so
            // the failure may come as late as the closing of the file, and both have to end in the
            // same error.
            auto limit =
              file_size_limit{ static_cast<rlim_t>(c.limit * static_cast<double>(size)) };
            text = render_through_engine(path, frames);
        }
        EXPECT_TRUE(text.starts_with("error while writing file '" + path + "': ")) << text;
        // Comparing inside EXPECT_TRUE keeps a failure from printing a whole sound file, as
        // EXPECT_EQ would.
        EXPECT_TRUE(zan::test::read_bytes(path) == "previous render")
          << "the old file was replaced";
        auto entries = dir.entries();
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries,
                  (std::vector<std::string>{ std::string{ "render" } + c.extension,
                                             std::string{ "whole" } + c.extension }));
    }
}

TEST(offline_io, every_format_reads_back_with_the_frames_written)
{
    for (auto extension : { ".wav", ".aiff", ".flac", ".ogg", ".mp3", ".caf" }) {
        SCOPED_TRACE(extension);
        auto dir = temp_folder{};
        auto path = dir.file(std::string{ "out" } + extension);
        ASSERT_EQ(render_through_engine(path, 20000), "no error");
        // The count must match exactly for the lossy formats too, although 20000 is a multiple
        // neither of the 1024-frame block nor of the 8192-frame step.
        EXPECT_EQ(load_file(path).frames(), 20000);
    }
}

TEST(offline_io, a_failed_finish_removes_the_temporary_at_once_and_keeps_failing)
{
    auto dir = temp_folder{};
    auto io = offline_io{};
    // Hands the open handle to `then` after three seconds of sound, so that a test can finish it
    // and look at the folder before the handle is destroyed.
    auto render = [&](const std::string& path, auto&& then) {
        auto rec = recorder{};
        auto handle = rec.start(io, file_settings(path, 1024));
        for (int i = 0; i < 3; ++i)
            handle.step(44100);
        then(handle);
    };
    auto whole = dir.file("whole.flac");
    render(whole, [](io_interface::handle& h) { h.finish(); });
    // The complete render serves just to measure the size, and is removed so that the folder check
    // below sees the target alone.
    auto size = std::filesystem::file_size(whole);
    std::filesystem::remove(whole);

    auto path = dir.file("render.flac");
    zan::test::write_bytes(path, "previous render");
    render(path, [&](io_interface::handle& h) {
        auto text = std::string{};
        {
            // The limit covers finish() and not the steps, so it can be hit just by what is still
            // to be written at the end.
            auto limit = file_size_limit{ static_cast<rlim_t>(0.999 * static_cast<double>(size)) };
            text = error_of([&] { h.finish(); });
        }
        EXPECT_TRUE(text.starts_with("error while writing file '" + path + "': ")) << text;
        // Before the handle goes: nothing but the earlier file is left.
        EXPECT_EQ(dir.entries(), std::vector<std::string>{ "render.flac" });
        EXPECT_TRUE(zan::test::read_bytes(path) == "previous render");
        // The handle stays failed: a step after the failed finish gives the first error again and
        // does not begin a new file.
        EXPECT_EQ(error_of([&] { h.step(64); }), text);
    });
}

TEST(offline_io, leading_frames_are_left_out_of_the_file_across_blocks_and_steps)
{
    struct row
    {
        std::int64_t dropped;
        std::vector<std::int64_t> steps;
    };
    // Block of 64 frames: drops inside the first block, exactly one block,
    // across blocks and steps, more than everything, and a negative count.
    const row rows[] = {
        { 0, { 200 } },           { 10, { 200 } },  { 64, { 200 } },
        { 100, { 30, 50, 120 } }, { 300, { 200 } }, { -5, { 200 } },
    };
    auto dir = temp_folder{};
    for (auto& r : rows) {
        SCOPED_TRACE(r.dropped);
        // The count to drop belongs to the backend and not to the settings. The recorder still
        // produces the dropped frames, so its counter includes them.
        auto io = offline_io{ r.dropped };
        auto rec = recorder{};
        auto path = dir.file("dropped.wav");
        auto s = file_settings(path, 64);
        std::int64_t stepped = 0;
        {
            auto handle = rec.start(io, s);
            for (auto n : r.steps) {
                handle.step(n);
                stepped += n;
            }
            handle.finish();
        }
        // A negative count drops nothing, so -5 keeps all 200 frames, and 300 of 200 keeps 0
        // instead of going negative. With 100 dropped from steps of 30, 50 and 120, 100 remain.
        auto kept = std::max<std::int64_t>(0, stepped - std::max<std::int64_t>(r.dropped, 0));
        auto sound = load_file(path);
        ASSERT_EQ(sound.frames(), kept);
        // The ramp frame expected at the start of the file: 200 stepped and 100 kept make it frame
        // 100, with the value 0.1.
        auto first = stepped - kept;
        for (std::int64_t f = 0; f < kept; ++f)
            ASSERT_NEAR(
              sound.left.samples[f], static_cast<float>((first + f) % 1000) / 1000.f, 1e-6)
              << f;
    }
}
