#include "model/app_state/messenger.hpp"

#include "lib/flux/store.hpp"
#include "util/thread_pool_workers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zan::model {
namespace {

using testing::ThrowsMessage;

message make(message_type type, std::string content, std::string id = {}, float factor = 0.0f)
{
    return message{ type, std::move(content), {}, std::move(id), factor, {} };
}

messenger apply(messenger m, const std::vector<messenger_action>& actions)
{
    for (auto& a : actions) {
        auto [next, effect] = update(std::move(m), a);
        EXPECT_FALSE(effect) << "only a cancel in range has an effect";
        m = std::move(next);
    }
    return m;
}

std::vector<message> listed(const messenger& m)
{
    return { m.messages.begin(), m.messages.end() };
}

TEST(messenger, posting_replaces_every_message_with_the_same_id_in_place)
{
    auto first = make(message_type::progress, "Loading...", "load::a", 0.25f);
    auto other = make(message_type::info, "hello");
    auto second = make(message_type::error, "Could not load", "load::a");
    second.url = "https://example.com/x";
    auto m = apply({}, { first, other, second });
    EXPECT_EQ(listed(m), (std::vector<message>{ second, other }));

    // A second holder of the id (possible only by hand) is replaced as well.
    m.messages = m.messages.push_back(first);
    auto third = make(message_type::info, "done", "load::a");
    m = apply(m, { third });
    EXPECT_EQ(listed(m), (std::vector<message>{ third, other, third }));
}

TEST(messenger, ids_are_compared_exactly_and_empty_ids_all_stay)
{
    auto a = make(message_type::info, "one");
    auto b = make(message_type::info, "one");
    auto upper = make(message_type::info, "x", "Load::a");
    auto lower = make(message_type::info, "y", "load::a");
    auto m = apply({}, { a, b, upper, lower });
    EXPECT_EQ(listed(m), (std::vector<message>{ a, b, upper, lower }));
}

TEST(messenger, dismissals)
{
    auto error = make(message_type::error, "e", "x");
    auto progress = make(message_type::progress, "p");
    auto info = make(message_type::info, "i", "x");
    auto cancellable = make(message_type::cancellable_progress, "c", "y");
    messenger all;
    all.messages = { error, progress, info, cancellable };

    EXPECT_EQ(apply(all, { dismiss_message_by_id_action{ "absent" } }), all);
    EXPECT_EQ(listed(apply(all, { dismiss_message_by_id_action{ "x" } })),
              (std::vector<message>{ progress, cancellable }));
    EXPECT_EQ(listed(apply(all, { dismiss_message_by_id_action{ "" } })),
              (std::vector<message>{ error, info, cancellable }));
    EXPECT_EQ(listed(apply(all, { dismiss_message_at_index_action{ 2 } })),
              (std::vector<message>{ error, progress, cancellable }));
    EXPECT_EQ(apply(all, { dismiss_message_at_index_action{ 4 } }), all);
    EXPECT_EQ(apply(all, { dismiss_message_at_index_action{ ~std::uint64_t{ 0 } } }), all);
    EXPECT_EQ(listed(apply(all, { dismiss_all_action{} })),
              (std::vector<message>{ progress, cancellable }));
}

TEST(messenger, message_equality_compares_every_field_and_nan_never_equals)
{
    auto base = make(message_type::progress, "c", "id", 0.5f);
    auto changed = std::vector<message>(6, base);
    changed[0].type = message_type::info;
    changed[1].content = "d";
    changed[2].url = "u";
    changed[3].id = "other";
    changed[4].factor = 0.75f;
    {
        util::random_engine engine{ 3u };
        changed[5].work_id = util::work_id::generate(engine);
    }
    EXPECT_EQ(base, make(message_type::progress, "c", "id", 0.5f));
    for (auto& c : changed)
        EXPECT_NE(base, c);

    auto nan = make(message_type::progress, "c", "id", std::numeric_limits<float>::quiet_NaN());
    EXPECT_NE(nan, nan);
}

TEST(messenger, type_names)
{
    EXPECT_EQ(to_string(message_type::error), "error");
    EXPECT_EQ(to_string(message_type::progress), "progress");
    EXPECT_EQ(to_string(message_type::cancellable_progress), "cancellable_progress");
    EXPECT_EQ(to_string(message_type::info), "info");
    EXPECT_THAT([] { to_string(static_cast<message_type>(4)); },
                ThrowsMessage<std::runtime_error>("unknown enum value"));
    EXPECT_EQ(error_message("bad"), make(message_type::error, "bad"));
}

// Waits until the job's token is set, or gives up after a bound that only a
// hang reaches, however loaded the machine.
bool wait_for_cancel(const util::cancellation_token& token)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes{ 3 };
    while (!token.is_cancelled() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    return token.is_cancelled();
}

TEST(messenger, cancel_at_index_cancels_exactly_that_job_and_keeps_the_list)
{
    util::thread_pool_workers pool{ 2 };
    flux::manual_event_loop loop;
    flux::store<messenger_action, messenger, flux::ref<util::workers>> store{
        messenger{},
        [](messenger m, messenger_action a) { return update(std::move(m), a); },
        loop,
        pool
    };

    util::random_engine engine{ 11u };
    auto first_job = util::work_id::generate(engine);
    auto second_job = util::work_id::generate(engine);
    std::promise<void> release_first;
    auto first_released = release_first.get_future().share();
    std::promise<bool> first_result, second_result;
    pool.post(first_job, [&](util::cancellation_token token) {
        first_released.wait();
        first_result.set_value(token.is_cancelled());
    });
    pool.post(second_job, [&](util::cancellation_token token) {
        second_result.set_value(wait_for_cancel(token));
    });

    auto first = make(message_type::cancellable_progress, "a", "job::a");
    first.work_id = first_job;
    auto second = make(message_type::cancellable_progress, "b", "job::b");
    second.work_id = second_job;
    store.dispatch(first);
    store.dispatch(second);
    store.step();
    auto before = store.get();

    store.dispatch(cancel_at_index_action{ 2 }); // out of range: nothing
    store.dispatch(cancel_at_index_action{ 1 });
    store.step();
    EXPECT_EQ(store.get(), before);

    auto second_cancelled = second_result.get_future();
    ASSERT_EQ(second_cancelled.wait_for(std::chrono::minutes{ 3 }), std::future_status::ready)
      << "the second job did not end";
    EXPECT_TRUE(second_cancelled.get());
    release_first.set_value();
    auto first_cancelled = first_result.get_future();
    ASSERT_EQ(first_cancelled.wait_for(std::chrono::minutes{ 3 }), std::future_status::ready)
      << "the first job did not end";
    EXPECT_FALSE(first_cancelled.get());
}

} // namespace
} // namespace zan::model
