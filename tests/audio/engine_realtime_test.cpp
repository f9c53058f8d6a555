// The engine on a simulated device with its own real-time thread and the
// engine's async thread. This executable counts allocations on threads marked
// real-time.
#include "tests/support/rt_allocations_counting.hpp"

#include "audio/engine.hpp"

#include "lib/flux/state.hpp"
#include "tests/audio/engine_test_processors.hpp"
#include "tests/support/test_backend.hpp"

#include <gtest/gtest.h>

#include <future>
#include <list>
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
    test_backend backend{test_backend::mode::device_thread};
    std::vector<std::pair<error_type, std::string>> errors;
    std::vector<std::thread::id> error_threads;
    engine eng{backend, config, [this](error_type t, std::string const& text) {
                   errors.emplace_back(t, text);
                   error_threads.push_back(std::this_thread::get_id());
               }};
};

TEST(engine_realtime, processing_blocks_neither_allocates_nor_frees_on_the_real_time_thread)
{
    ASSERT_TRUE(rt_allocations::counting);
    device_fixture fx;
    fx.backend.input = [](int ch, std::int64_t f) { return ch == 0 ? 0.001f * static_cast<float>(f % 100) : 0.f; };
    std::list<constant> processors;
    for (int i = 0; i < 8; ++i)
        processors.emplace_back(fx.eng, 0.01f * static_cast<float>(i));
    monitor m{fx.eng};
    affine fx1{fx.eng, 0.5f, 0.f};
    affine fx2{fx.eng, 1.f, 0.25f};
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

// The counter itself must see what it is there to catch.
struct allocating_state
{
};

void prepare(std::shared_ptr<allocating_state> const&, settings const&) {}

bool process(std::shared_ptr<allocating_state> const&, context const& ctx)
{
    std::vector<float> copy(ctx.outputs[0], ctx.outputs[0] + ctx.frames);
    escape_sink = copy.data();
    return false;
}

TEST(engine_realtime, the_counter_sees_a_processor_that_allocates)
{
    device_fixture fx;
    processor<allocating_state> bad{fx.eng};
    fx.eng.start();
    auto before = rt_allocations::allocations.load();
    fx.eng.step(128);
    fx.eng.step(128);
    EXPECT_GT(rt_allocations::allocations.load(), before);
}

TEST(engine_realtime, a_removed_processor_state_is_released_on_the_async_thread)
{
    device_fixture fx;
    std::optional<constant> p{std::in_place, fx.eng, 1.f};
    struct release
    {
        std::thread::id thread;
        bool real_time;
    };
    std::promise<release> released;
    p->state()->on_destroy = [&] { released.set_value({std::this_thread::get_id(), test::in_real_time}); };
    fx.eng.start();
    fx.eng.step(128);
    auto device_thread = fx.backend.device_thread_id();

    auto frees_before = rt_allocations::frees.load();
    p.reset();
    // The device keeps running blocks until the async thread has let go.
    auto done = released.get_future();
    while (done.wait_for(std::chrono::seconds{0}) != std::future_status::ready)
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
    std::optional<constant> p{std::in_place, fx.eng, 1.f};
    std::promise<bool> released;
    p->state()->on_destroy = [&] { released.set_value(test::in_real_time); };
    p->user().send_rt([s = p->state()] { s->value = 0.5f; });
    p.reset();

    auto frees_before = rt_allocations::frees.load();
    auto done = released.get_future();
    while (done.wait_for(std::chrono::seconds{0}) != std::future_status::ready)
        fx.eng.step(128);
    EXPECT_FALSE(done.get());
    EXPECT_EQ(rt_allocations::frees.load(), frees_before);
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
    EXPECT_EQ(fx.errors[0], std::pair(error_type::system, std::string{"device lost"}));
    EXPECT_EQ(fx.error_threads[0], std::this_thread::get_id());
}

TEST(engine_realtime, a_restart_on_a_settings_change_keeps_rendering)
{
    device_fixture fx;
    constant a{fx.eng, 0.5f};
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

} // namespace
} // namespace zan::audio
