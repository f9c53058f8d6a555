/*
 * Runs the audio engine over a simulated backend and checks the rendered samples, the settings in
 * force, the errors and the lifetime of processor states. Processors register with the engine when
 * constructed and leave it when destroyed; after start, step(n) drives n frames through them and
 * the backend keeps the output for comparison. Apart from the first test, which also tries the
 * device thread, the backend works on the calling thread, so results can be read as soon as step
 * returns. List changes still cross to the real-time side in batches and may need more than one
 * step.
 */
#include "audio/engine.hpp"

#include "lib/flux/state.hpp"
#include "tests/audio/engine_test_processors.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/test_backend.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

namespace zan::audio {
namespace {

using namespace test_processors;
using test::test_backend;

// With these defaults step(64) processes exactly one block.
settings small_settings(int rate = 48000, frames_t block = 64)
{
    settings s;
    s.sample_rate = rate;
    s.buffer_size = block;
    return s;
}

// An engine over the test backend, with settings the test can change.
struct engine_fixture
{
    explicit engine_fixture(settings s = small_settings(),
                            test_backend::mode m = test_backend::mode::calling_thread)
      : config{ std::move(s) }
      , backend{ m }
    {
    }

    // The order of the members matters: the engine is built from backend and config, and its
    // callback writes to errors, so all three must be constructed before it and destroyed after
    // it.
    flux::state<settings, flux::automatic_tag> config;
    test_backend backend;
    std::vector<std::pair<error_type, std::string>> errors;
    engine eng{ backend, config, [this](error_type t, std::string const& text) {
                   errors.emplace_back(t, text);
               } };
};

std::vector<float> constant_channel(std::size_t n, float v)
{
    // The parentheses select n copies of v; braces would ask for a list holding the two values.
    return std::vector<float>(n, v);
}

TEST(engine, closing_runs_the_async_jobs_that_must_finish_and_drops_the_others)
{
    for (auto const m : { test_backend::mode::calling_thread, test_backend::mode::device_thread }) {
        SCOPED_TRACE(static_cast<int>(m));
        auto token = std::make_shared<int>(0);
        // The counters are atomic because an async thread may run the jobs, and they live outside
        // the inner scope because jobs can still run while the engine is being destroyed.
        std::atomic<int> finished{ 0 };
        std::atomic<int> plain{ 0 };
        {
            engine_fixture fx{ small_settings(), m };
            auto const user = fx.eng.comm().user();
            for (int i = 0; i < 3; ++i) {
                user.send_async_to_finish([token, &finished] { ++finished; });
                user.send_async([token, &plain] { ++plain; });
            }
        }
        EXPECT_EQ(finished, 3);
        // Without an async thread nothing ran the plain jobs: they are
        // released unrun; with one, some may have run before it stopped.
        if (m == test_backend::mode::calling_thread) {
            EXPECT_EQ(plain, 0);
        }
        // All six closures have been destroyed, whether they ran or not; one left behind would
        // still hold a reference.
        EXPECT_EQ(token.use_count(), 1);
    }
}

TEST(engine, registered_processors_render_their_sum_at_any_rate_and_block_size)
{
    struct render_case
    {
        int rate;
        frames_t block;
        frames_t total;
    };
    render_case const cases[] = {
        { 44100, 64, 1000 }, { 48000, 17, 100 }, { 22050, 1, 5 }, { 96000, 1024, 1024 }
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, blocks of " << c.block);
        engine_fixture fx{ small_settings(c.rate, c.block) };
        // Both values and their sum are exact in binary, so the output can be compared without a
        // tolerance.
        constant a{ fx.eng, 0.25f };
        constant b{ fx.eng, 0.5f };
        fx.eng.start();
        fx.eng.step(c.total);
        auto const& out = fx.backend.rendered();
        ASSERT_EQ(out.size(), 2u);
        for (auto& ch : out)
            EXPECT_EQ(ch, constant_channel(c.total, 0.75f));
        // For 100 frames in blocks of 17, 99 / 17 * 17 puts the last block at frame 85, and (100 +
        // 16) / 17 gives 6 blocks. Subtracting one matters when the total is a whole number of
        // blocks: 1024 frames in one block of 1024 must give 0, not 1024.
        auto last_block_start = (c.total - 1) / c.block * c.block;
        EXPECT_DOUBLE_EQ(a.state()->last_time, static_cast<double>(last_block_start) / c.rate);
        EXPECT_EQ(a.state()->blocks, (c.total + c.block - 1) / c.block);
    }
}

// Lists cross in batches: a change waits while the real-time side still holds
// an earlier batch, so it is heard a block or two later, never half-applied.
TEST(engine, processors_added_or_removed_while_running_are_heard_from_a_later_block)
{
    engine_fixture fx;
    constant a{ fx.eng, 1.f };
    fx.eng.start();
    auto later = std::make_optional<constant>(fx.eng, 2.f);
    // Three blocks give the new list time to cross; the exact block in which it arrives is left
    // open.
    for (int i = 0; i < 3; ++i)
        fx.eng.step(64);
    later.reset();
    for (int i = 0; i < 3; ++i)
        fx.eng.step(64);
    std::vector<float> heads;
    auto const& left = fx.backend.rendered()[0];
    for (std::size_t f = 0; f < left.size(); f += 64) {
        // A change that took effect in the middle of a block would leave two different values
        // among its 64 samples.
        EXPECT_EQ(std::count(left.begin() + f, left.begin() + f + 64, left[f]), 64)
          << "block at " << f;
        // Dropping repeats leaves just the sequence of levels: 1 alone, 1 + 2 with the second
        // processor, then 1 again.
        if (heads.empty() || heads.back() != left[f])
            heads.push_back(left[f]);
    }
    EXPECT_EQ(heads, (std::vector<float>{ 1.f, 3.f, 1.f }));
}

TEST(engine, a_processor_that_reports_no_audio_contributes_nothing)
{
    engine_fixture fx;
    constant quiet{ fx.eng, 5.f };
    quiet.state()->audible = false;
    constant loud{ fx.eng, 0.5f };
    fx.eng.start();
    fx.eng.step(64);
    EXPECT_EQ(fx.backend.rendered()[1], constant_channel(64, 0.5f));
    // The silent processor is still run for the block; what it reports merely keeps its 5 out of
    // the sum.
    EXPECT_EQ(quiet.state()->blocks, 1);
}

TEST(engine, effects_work_in_place_on_the_sum_in_registration_order)
{
    engine_fixture fx;
    // Registered before both sources, yet it must act on their finished sum. Running everything
    // strictly in registration order would give 0 * 2 = 0, then 1, then 1 + 1 = 2, then 4 instead
    // of 7.
    affine doubled{ fx.eng, 2.f, 0.f };
    constant a{ fx.eng, 1.f };
    affine plus_one{ fx.eng, 1.f, 1.f };
    constant b{ fx.eng, 2.f };
    fx.eng.start();
    fx.eng.step(10);
    // (1 + 2) * 2 + 1; the other order would give 8.
    EXPECT_EQ(fx.backend.rendered()[0], constant_channel(10, 7.f));
}

TEST(engine, states_are_prepared_at_registration_and_whenever_settings_come_into_force)
{
    engine_fixture fx{ small_settings(48000, 256) };
    // The backend may alter the requested settings, and the engine and its processors must then
    // follow the result, 32000, rather than the 48000 in config.
    fx.backend.adjust = [](settings& s) { s.sample_rate = 32000; };
    constant early{ fx.eng };
    EXPECT_EQ(early.state()->prepared, 1);
    EXPECT_EQ(early.state()->last, settings{})
      << "prepared with the defaults before the first start";

    fx.eng.start();
    EXPECT_EQ(early.state()->prepared, 2);
    EXPECT_EQ(early.state()->last.sample_rate, 32000);
    EXPECT_EQ(early.state()->last.buffer_size, 256);
    EXPECT_EQ(fx.eng.current_settings().sample_rate, 32000);

    fx.eng.stop();
    EXPECT_FALSE(fx.eng.running());
    constant late{ fx.eng };
    EXPECT_EQ(late.state()->prepared, 1);
    EXPECT_EQ(late.state()->last.sample_rate, 32000) << "the settings of the last run";
}

struct picky_state
{};

// These overloads are picked by the state type in the shared pointer. Throwing here makes the
// registration of the processor fail, since registering prepares the state.
void prepare(std::shared_ptr<picky_state> const&, settings const& s)
{
    if (s.sample_rate != 44100)
        throw std::invalid_argument{ "44.1 kHz only" };
}

bool process(std::shared_ptr<picky_state> const&, context const&)
{
    return false;
}

TEST(engine, a_processor_whose_preparation_fails_is_not_left_registered)
{
    engine_fixture fx{ small_settings(48000) };
    constant kept{ fx.eng, 1.f };
    fx.eng.start(); // now at 48 kHz
    // The engine must already run at 48 kHz, because registration prepares with the settings in
    // force. An object whose constructor throws normally gets no destructor call, so the
    // registration has to be undone on the way out.
    EXPECT_THROW(processor<picky_state>{ fx.eng }, std::invalid_argument);
    fx.eng.stop();
    // A later preparation of every registered state would throw again.
    EXPECT_NO_THROW(fx.eng.start());
    fx.eng.step(8);
    EXPECT_EQ(fx.backend.rendered()[0], constant_channel(8, 1.f));
}

TEST(engine, misuse_throws_and_leaves_the_engine_as_it_was)
{
    engine_fixture fx;
    constant a{ fx.eng, 1.f };
    // Written as try and catch rather than EXPECT_THROW because the message is compared too; FAIL
    // ends the test if nothing is thrown.
    try {
        fx.eng.step(64);
        FAIL();
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "engine not started");
    }
    fx.eng.start();
    try {
        fx.eng.start();
        FAIL();
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "engine already started");
    }
    EXPECT_TRUE(fx.eng.running());
    // The refused second start did not reach the backend, and the run it met goes on rendering.
    EXPECT_EQ(fx.backend.starts(), 1);
    fx.eng.step(4);
    EXPECT_EQ(fx.backend.rendered()[0], constant_channel(4, 1.f));
}

TEST(engine, a_settings_change_restarts_a_started_engine_only)
{
    test::log_capture logs;
    engine_fixture fx;
    fx.config.set(small_settings(44100));
    EXPECT_EQ(fx.backend.starts(), 0) << "a stopped engine stays stopped";

    fx.eng.start();
    fx.config.set(small_settings(96000, 32));
    EXPECT_EQ(fx.backend.starts(), 2);
    // One message in all: the change made while the engine was stopped logs nothing.
    EXPECT_EQ(logs.count("settings changed, restarting audio engine..."), 1u);
    EXPECT_TRUE(fx.eng.running());
    EXPECT_EQ(fx.eng.current_settings().sample_rate, 96000);
    EXPECT_EQ(fx.backend.settings_in_force().buffer_size, 32);
}

TEST(engine, a_backend_that_fails_to_start_leaves_the_engine_stopped)
{
    engine_fixture fx;
    fx.backend.refuse_start = "no such device";
    // A direct start throws to its caller and leaves errors untouched, as the single entry
    // expected further down confirms.
    EXPECT_THROW(fx.eng.start(), std::runtime_error);
    EXPECT_FALSE(fx.eng.running());

    fx.backend.refuse_start.reset();
    fx.eng.start();
    fx.backend.refuse_start = "device busy";
    // The refusal was set while the engine was running, so it takes effect at the restart that
    // this change triggers. That failure does not escape from set.
    fx.config.set(small_settings(44100));
    EXPECT_FALSE(fx.eng.running());
    ASSERT_EQ(fx.errors.size(), 1u) << "a failed restart goes to the error callback";
    EXPECT_EQ(fx.errors[0], std::pair(error_type::config, std::string{ "device busy" }));

    fx.backend.refuse_start.reset();
    fx.eng.start();
    // The failed restart did not discard the new settings; the next start picks them up from
    // config.
    EXPECT_EQ(fx.eng.current_settings().sample_rate, 44100);
}

TEST(engine, inputs_reach_processors_and_results_reach_committers)
{
    engine_fixture fx;
    fx.backend.input = [](int ch, std::int64_t) { return ch == 0 ? 0.5f : -0.25f; };
    monitor m{ fx.eng };
    fx.eng.start();
    fx.eng.step(100);
    EXPECT_EQ(fx.backend.rendered()[0], constant_channel(100, 0.5f));
    EXPECT_EQ(fx.backend.rendered()[1], constant_channel(100, -0.25f));
    // The published value matches the left channel; the right one carried -0.25. The step itself
    // led to the commits counted below.
    EXPECT_EQ(m.published, 0.5f);
    EXPECT_GT(m.commits, 0);
}

// A committer that drops another processor while the engine commits.
struct dropper : processor<monitor_state, committer>
{
    using processor::processor;
    // Has to be set before the engine commits, since commit goes straight through the pointer.
    std::optional<monitor>* victim = nullptr;
    void commit() override { victim->reset(); }
};

TEST(engine, a_committer_removed_during_a_commit_is_not_called)
{
    engine_fixture fx;
    // Registered in both orders, so one of them runs first whatever the map order.
    std::optional<monitor> a{ std::in_place, fx.eng };
    dropper d{ fx.eng };
    std::optional<monitor> b{ std::in_place, fx.eng };
    d.victim = &a;
    // The dropper destroys a monitor while the engine is going through its committers, so the
    // engine must notice the removal before it calls the next one.
    fx.eng.commit();
    d.victim = &b;
    fx.eng.commit();
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
}

TEST(engine, a_moved_processor_stays_registered_under_its_new_owner)
{
    engine_fixture fx;
    std::optional<monitor> first{ std::in_place, fx.eng };
    fx.backend.input = [](int, std::int64_t) { return 0.125f; };
    monitor second{ std::move(*first) };
    // Destroying the moved-from processor must not take the registration away from its new owner.
    first.reset();
    fx.eng.start();
    fx.eng.step(8);
    // A processor registered twice by the move would be summed twice and give 0.25.
    EXPECT_EQ(fx.backend.rendered()[0], constant_channel(8, 0.125f));
    EXPECT_EQ(second.published, 0.125f);
}

TEST(engine, offline_releases_happen_on_the_stepping_thread_within_the_step)
{
    engine_fixture fx;
    std::optional<constant> p{ std::in_place, fx.eng, 1.f };
    std::optional<std::thread::id> released_on;
    p->state()->on_destroy = [&] { released_on = std::this_thread::get_id(); };
    fx.eng.start();
    fx.eng.step(64);
    // This removes the processor, but the list in use on the real-time side keeps a reference to
    // its state until a newer list has replaced it.
    p.reset();
    EXPECT_FALSE(released_on) << "the real-time list still holds the state";
    // At most two blocks may pass before the old list is gone; the loop stops at the first
    // release.
    for (int i = 0; i < 2 && !released_on; ++i)
        fx.eng.step(64);
    ASSERT_TRUE(released_on);
    EXPECT_EQ(*released_on, std::this_thread::get_id());
    EXPECT_EQ(fx.backend.rendered()[0].back(), 0.f);
}

// The async thread takes each block's messages before the next block's come,
// without waking more often than it must.
TEST(engine, the_async_thread_polls_twice_a_block_within_its_bounds)
{
    using std::chrono::microseconds;
    struct period_case
    {
        int rate;
        frames_t block;
        microseconds period;
    };
    // The period is half a block, held between 1 and 10 ms: 256 frames at 48 kHz last 5333
    // microseconds, giving 2666 after truncation. 64 frames at 96 kHz would give 333 and are
    // raised to 1000; 4096 at 44.1 kHz would give about 46440 and are cut to 10000. A zero rate or
    // block size yields the lower bound.
    period_case const cases[] = {
        { 48000, 256, microseconds{ 2666 } }, { 44100, 441, microseconds{ 5000 } },
        { 96000, 64, microseconds{ 1000 } },  { 44100, 4096, microseconds{ 10000 } },
        { 48000, 0, microseconds{ 1000 } },   { 0, 256, microseconds{ 1000 } },
    };
    for (auto const& c : cases) {
        settings s;
        s.sample_rate = c.rate;
        s.buffer_size = c.block;
        EXPECT_EQ(std::chrono::duration_cast<microseconds>(engine::async_period(s)), c.period)
          << c.block << " frames at " << c.rate << " Hz";
    }
}

TEST(engine, errors_go_to_the_callback_and_log_error_writes_a_warning)
{
    test::log_capture logs;
    engine_fixture fx;
    fx.eng.start();
    fx.backend.report_error(error_type::config, "bad rate");
    // With the backend on the calling thread, the error has arrived by the time report_error
    // returns, without a step or commit.
    ASSERT_EQ(fx.errors.size(), 1u);
    EXPECT_EQ(fx.errors[0], std::pair(error_type::config, std::string{ "bad rate" }));

    engine::log_error(error_type::clear, "over");
    // Still empty, so neither the error passed to the callback above nor a clear event writes to
    // the log.
    EXPECT_TRUE(logs.entries().empty());
    engine::log_error(error_type::system, "device lost");
    ASSERT_EQ(logs.entries().size(), 1u);
    EXPECT_EQ(logs.entries()[0].level, spdlog::level::warn);
    EXPECT_EQ(logs.entries()[0].text, "audio engine error[system]: device lost");
}

} // namespace
} // namespace zan::audio
