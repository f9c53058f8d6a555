// The engine on a simulated device with its own real-time thread and the
// engine's async thread. This executable counts allocations, frees and mutex
// locks on threads marked real-time.
#include "tests/support/rt_allocations_counting.hpp"

#include "audio/engine.hpp"

#include "audio/processors/buffer_player.hpp"
#include "lib/flux/state.hpp"
#include "tests/audio/engine_test_processors.hpp"
#include "tests/audio/voices/voice_fixture.hpp"
#include "tests/support/held_async_thread.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/test_backend.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <list>
#include <mutex>
#include <optional>

namespace zan::audio {
namespace {

using namespace test_processors;
using test::rt_allocations;
using test::test_backend;

float* volatile escape_sink = nullptr;

struct device_fixture
{
    device_fixture()
    {
        settings s;
        s.sample_rate = 48000;
        s.buffer_size = 128;
        config.set(s);
    }

    flux::state<settings, flux::automatic_tag> config;
    test_backend backend{ test_backend::mode::device_thread };
    std::vector<std::pair<error_type, std::string>> errors;
    std::vector<std::thread::id> error_threads;
    engine eng{ backend, config, [this](error_type t, std::string const& text) {
                   errors.emplace_back(t, text);
                   error_threads.push_back(std::this_thread::get_id());
               } };
};

TEST(engine_realtime, processing_blocks_neither_allocates_frees_nor_locks_on_the_real_time_thread)
{
    ASSERT_TRUE(rt_allocations::counting);
    device_fixture fx;
    fx.backend.input = [](int ch, std::int64_t f) {
        return ch == 0 ? 0.001f * static_cast<float>(f % 100) : 0.f;
    };
    std::list<constant> processors;
    for (int i = 0; i < 8; ++i)
        processors.emplace_back(fx.eng, 0.01f * static_cast<float>(i));
    monitor m{ fx.eng };
    affine fx1{ fx.eng, 0.5f, 0.f };
    affine fx2{ fx.eng, 1.f, 0.25f };
    fx.eng.start();

    auto before = rt_allocations::total();
    for (int round = 0; round < 20; ++round) {
        // Lists change while the device runs: one processor in, one out.
        processors.emplace_back(fx.eng, 0.02f);
        fx.eng.step(3 * 128);
        processors.pop_front();
        fx.eng.step(2 * 128 + 5);
    }
    EXPECT_EQ(rt_allocations::total(), before);
    EXPECT_GT(m.commits, 0);
    EXPECT_EQ(fx.backend.rendered()[0].size(), 20u * (5 * 128 + 5));
}

// The counter itself must see what it is there to catch: a processor that
// allocates, calls malloc, locks a mutex or logs.
struct misbehaving_state
{
    void (*act)(context const&);
};

void prepare(std::shared_ptr<misbehaving_state> const&, settings const&) {}

bool process(std::shared_ptr<misbehaving_state> const& s, context const& ctx)
{
    s->act(ctx);
    return false;
}

std::mutex some_mutex;

TEST(engine_realtime, the_counter_sees_allocations_mallocs_locks_and_logging)
{
    struct row
    {
        char const* name;
        void (*act)(context const&);
        std::atomic<std::int64_t>* counter;
    };
    row const rows[] = {
        { "operator new",
          [](context const& ctx) {
              std::vector<float> copy(ctx.outputs[0], ctx.outputs[0] + ctx.frames);
              escape_sink = copy.data();
          },
          &rt_allocations::allocations },
        { "malloc",
          [](context const& ctx) {
              auto p = static_cast<float*>(
                std::malloc(static_cast<std::size_t>(ctx.frames) * sizeof(float)));
              escape_sink = p;
              std::free(p);
          },
          &rt_allocations::frees },
        { "mutex",
          [](context const&) { std::lock_guard lock{ some_mutex }; },
          &rt_allocations::locks },
        { "logging",
          [](context const&) { spdlog::warn("from the real-time thread"); },
          &rt_allocations::locks },
    };
    ASSERT_TRUE(rt_allocations::counting);
    test::log_capture logs;
    for (auto& r : rows) {
        SCOPED_TRACE(r.name);
        device_fixture fx;
        processor<misbehaving_state> bad{ fx.eng, misbehaving_state{ r.act } };
        fx.eng.start();
        auto before = r.counter->load();
        fx.eng.step(128);
        fx.eng.step(128);
        EXPECT_GT(r.counter->load(), before);
    }
}

TEST(engine_realtime, a_removed_processor_state_is_released_on_the_async_thread)
{
    device_fixture fx;
    std::optional<constant> p{ std::in_place, fx.eng, 1.f };
    struct release
    {
        std::thread::id thread;
        bool real_time;
    };
    std::promise<release> released;
    p->state()->on_destroy = [&] {
        released.set_value({ std::this_thread::get_id(), test::in_real_time });
    };
    fx.eng.start();
    fx.eng.step(128);
    auto device_thread = fx.backend.device_thread_id();

    auto frees_before = rt_allocations::frees.load();
    p.reset();
    // The device keeps running blocks until the async thread has let go.
    auto done = released.get_future();
    while (done.wait_for(std::chrono::seconds{ 0 }) != std::future_status::ready)
        fx.eng.step(128);
    auto r = done.get();
    EXPECT_NE(r.thread, device_thread);
    EXPECT_NE(r.thread, std::this_thread::get_id());
    EXPECT_FALSE(r.real_time);
    EXPECT_EQ(rt_allocations::frees.load(), frees_before);
}

// A processor made and destroyed between two commits never reaches the
// real-time lists, yet the closures it sent there (parameter changes, a
// preview's play) hold its state: their release must not be the last one.
TEST(engine_realtime, a_state_known_only_to_queued_closures_is_released_off_the_real_time_thread)
{
    device_fixture fx;
    fx.eng.start();
    fx.eng.step(128);
    std::optional<constant> p{ std::in_place, fx.eng, 1.f };
    std::promise<bool> released;
    p->state()->on_destroy = [&] { released.set_value(test::in_real_time); };
    p->user().send_rt([s = p->state()] { s->value = 0.5f; });
    p.reset();

    auto frees_before = rt_allocations::frees.load();
    auto done = released.get_future();
    while (done.wait_for(std::chrono::seconds{ 0 }) != std::future_status::ready)
        fx.eng.step(128);
    EXPECT_FALSE(done.get());
    EXPECT_EQ(rt_allocations::frees.load(), frees_before);
}

// A loaded machine can leave the async thread without a core for a while.
// The states the device thread lets go meanwhile are still released off it:
// none may be dropped there for want of room in its queue.
TEST(engine_realtime, states_let_go_while_the_async_thread_is_held_up_are_released_off_the_device)
{
    ASSERT_TRUE(rt_allocations::counting);
    // Outlive the engine, which releases the last states.
    std::atomic<int> released{ 0 };
    std::atomic<int> released_in_real_time{ 0 };
    device_fixture fx;
    fx.eng.start();
    fx.eng.step(128);
    std::list<constant> processors;
    auto const before = rt_allocations::total();
    int made = 0;
    {
        test::held_async_thread held{ fx.eng };
        // Each block replaces a list and removes a state: a few dozen bytes
        // of messages for the async thread, which overflow its queue in a
        // few hundred blocks.
        for (; made < 600; ++made) {
            processors.emplace_back(fx.eng, 0.01f);
            processors.back().state()->on_destroy = [&] {
                ++released;
                if (test::in_real_time)
                    ++released_in_real_time;
            };
            if (processors.size() > 2)
                processors.pop_front();
            fx.eng.step(128);
        }
        EXPECT_GT(released.load() - released_in_real_time.load(), 0)
          << "the user thread released states in the async thread's place";
    }
    auto const removed = made - static_cast<int>(processors.size());
    while (released.load() < removed)
        fx.eng.step(128);
    EXPECT_EQ(released.load(), removed);
    EXPECT_EQ(released_in_real_time.load(), 0);
    EXPECT_EQ(rt_allocations::total(), before);
}

TEST(engine_realtime, an_error_on_the_real_time_thread_reaches_the_callback_on_the_user_thread)
{
    device_fixture fx;
    fx.eng.start();
    fx.backend.report_error(error_type::system, "device lost");
    // It travels real-time -> async -> user while the device keeps running.
    while (fx.errors.empty())
        fx.eng.step(128);
    ASSERT_EQ(fx.errors.size(), 1u);
    EXPECT_EQ(fx.errors[0], std::pair(error_type::system, std::string{ "device lost" }));
    EXPECT_EQ(fx.error_threads[0], std::this_thread::get_id());
}

TEST(engine_realtime, a_stream_that_stops_without_being_asked_is_reported_once)
{
    device_fixture fx;
    fx.eng.start();
    fx.eng.step(128);
    fx.backend.lose_device();
    EXPECT_FALSE(fx.eng.running());
    fx.eng.commit();
    fx.eng.commit();
    EXPECT_EQ(fx.errors,
              (std::vector{ std::pair{ error_type::system,
                                       std::string{ "audio device stopped unexpectedly" } } }));
    EXPECT_EQ(fx.error_threads[0], std::this_thread::get_id());

    // Stopped on request, or never started: nothing to report.
    fx.eng.stop();
    fx.eng.start();
    fx.eng.step(128);
    fx.eng.stop();
    fx.eng.commit();
    EXPECT_EQ(fx.errors.size(), 1u);
}

TEST(engine_realtime, a_restart_on_a_settings_change_keeps_rendering)
{
    device_fixture fx;
    constant a{ fx.eng, 0.5f };
    fx.eng.start();
    fx.eng.step(128);
    auto changed = *fx.config;
    changed.buffer_size = 32;
    fx.config.set(changed);
    EXPECT_EQ(fx.backend.starts(), 2);
    fx.eng.step(64);
    EXPECT_EQ(fx.backend.rendered()[0], std::vector<float>(64, 0.5f));
    EXPECT_EQ(a.state()->last.buffer_size, 32);
}

// A processor whose gain ramps to a target the user thread posts.
struct ramped_state
{
    float from = 1.f;
    float current = 1.f;
    float target = 1.f;
};

void prepare(std::shared_ptr<ramped_state> const&, settings const&) {}

bool process(std::shared_ptr<ramped_state> const& s, context const& ctx)
{
    for (int ch = 0; ch < ctx.channels; ++ch)
        std::fill_n(ctx.outputs[ch], static_cast<std::int64_t>(ctx.frames), 0.25f);
    s->current = gain(s->from,
                      s->current,
                      s->target,
                      ctx.outputs,
                      0,
                      ctx.frames,
                      ctx.channels,
                      ctx.sample_rate,
                      ramp_ms);
    return true;
}

struct ramped : processor<ramped_state>
{
    using processor::processor;

    void set_gain(float g)
    {
        user().send_rt([s = state(), g] {
            s->from = s->current;
            s->target = g;
        });
    }
};

// What a session does while it plays, on a device thread for 1,000 blocks:
// processors come and go, gains ramp, previews start and stop and overflow
// their voice pool, the device reports errors. None of it may allocate, free,
// lock or log on the real-time thread.
TEST(engine_realtime, a_busy_session_never_allocates_locks_or_logs_on_the_real_time_thread)
{
    ASSERT_TRUE(rt_allocations::counting);
    test::log_capture logs;
    device_fixture fx;
    fx.backend.keep_rendered = false;
    std::list<constant> processors;
    ramped fader{ fx.eng };
    processors::buffer_player preview{ fx.eng };
    affine master{ fx.eng, 0.5f, 0.f };
    fx.eng.start();
    fx.eng.step(128);

    // Buffers made up front; every preview takes its own copy of a reference.
    std::vector<stereo_buffer> sounds;
    for (int i = 0; i < 4; ++i) {
        auto b = test::counting(2000 + 500 * i, i % 2 ? 44100 : 48000);
        sounds.push_back(stereo_buffer{ b, b });
    }
    std::string const long_text(2000, 'x');

    auto allocations = rt_allocations::allocations.load();
    auto frees = rt_allocations::frees.load();
    auto locks = rt_allocations::locks.load();
    for (int block = 0; block < 1000; ++block) {
        switch (block % 10) {
            case 0:
                processors.emplace_back(fx.eng, 0.01f);
                break;
            case 1:
                fader.set_gain(block % 20 ? 0.2f : 1.f);
                break;
            case 2:
                preview.play(sounds[(block / 10) % sounds.size()], 100, 1900);
                break;
            case 4:
                if (processors.size() > 3)
                    processors.pop_front();
                break;
            case 6:
                // Three requests in one batch: the third finds both voices busy.
                for (int i = 0; i < 3; ++i)
                    preview.play(sounds[static_cast<std::size_t>(i)]);
                break;
            case 8:
                preview.stop();
                break;
            case 9:
                if (block % 100 == 9)
                    fx.backend.report_error(error_type::system, long_text);
                break;
            default:
                break;
        }
        fx.eng.step(128);
    }
    EXPECT_EQ(rt_allocations::allocations.load(), allocations);
    EXPECT_EQ(rt_allocations::frees.load(), frees);
    EXPECT_EQ(rt_allocations::locks.load(), locks);

    // The refused previews were logged, off the real-time thread.
    while (fx.errors.size() < 10)
        fx.eng.step(128);
    EXPECT_GE(logs.count("full multi_buffer_reader!"), 1u);
    // Error texts cross in a fixed buffer, cut short when longer.
    ASSERT_EQ(fx.errors.size(), 10u);
    EXPECT_EQ(fx.errors[0].second.size(), 480u);
    EXPECT_TRUE(long_text.starts_with(fx.errors[0].second));
    fx.eng.stop();
}

} // namespace
} // namespace zan::audio
