/*
 * Checks the reducer of the message list, which takes a messenger and an action and returns the
 * next messenger with an optional effect. Tests of the list alone fold their actions through
 * apply(), which expects no effect, and compare the rows. The cancelling tests run a store over a
 * real worker pool, post jobs that report whether their token was cancelled, and step the store by
 * hand, which decides when queued actions are reduced. A click made from a shown list carries the
 * row as well as its index, so that changes reduced before it cannot send it to another row.
 */
#include "model/app_state/messenger.hpp"

#include "lib/flux/store.hpp"
#include "util/thread_pool_workers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zan::model {
namespace {

using testing::ThrowsMessage;

// Leaves the url and work id empty; a test that needs one sets it afterwards.
message make(message_type type, std::string content, std::string id = {}, float factor = 0.0f)
{
    return message{ type, std::move(content), {}, std::move(id), factor, {} };
}

// Folds the actions from left to right. A message is itself an action, the one that posts it, so a
// list may mix messages and dismissals.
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
    // The error takes over slot 0 from the progress message with its id, and nothing is appended.
    EXPECT_EQ(listed(m), (std::vector<message>{ second, other }));

    // A second holder of the id (possible only by hand) is replaced as well.
    m.messages = m.messages.push_back(first);
    auto third = make(message_type::info, "done", "load::a");
    m = apply(m, { third });
    // Both holders are replaced where they stand; they are not merged into one.
    EXPECT_EQ(listed(m), (std::vector<message>{ third, other, third }));
}

TEST(messenger, ids_are_compared_exactly_and_empty_ids_all_stay)
{
    auto a = make(message_type::info, "one");
    auto b = make(message_type::info, "one");
    auto upper = make(message_type::info, "x", "Load::a");
    auto lower = make(message_type::info, "y", "load::a");
    auto m = apply({}, { a, b, upper, lower });
    // `a` and `b` are equal in every field and still both stay, because an empty id replaces
    // nothing. The other two ids differ in case alone.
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
    // For a dismissal the empty id does match: it removes the rows without an id, here `progress`,
    // although posting treats such rows as unrelated.
    EXPECT_EQ(listed(apply(all, { dismiss_message_by_id_action{ "" } })),
              (std::vector<message>{ error, info, cancellable }));
    EXPECT_EQ(listed(apply(all, { dismiss_message_at_index_action{ 2 } })),
              (std::vector<message>{ error, progress, cancellable }));
    EXPECT_EQ(apply(all, { dismiss_message_at_index_action{ 4 } }), all);
    // The largest index would wrap to 0 if the bounds check added one to it.
    EXPECT_EQ(apply(all, { dismiss_message_at_index_action{ ~std::uint64_t{ 0 } } }), all);
    // dismiss_at() builds the action from the list on screen, and gives an empty optional when the
    // index is past its end.
    EXPECT_EQ(listed(apply(all, { *dismiss_at(all.messages, 2) })),
              (std::vector<message>{ error, progress, cancellable }));
    EXPECT_FALSE(dismiss_at(all.messages, 4));
    EXPECT_FALSE(dismiss_at(all.messages, ~std::uint64_t{ 0 }));
    // Takes errors and infos and leaves both kinds of progress, whose jobs may still be running.
    EXPECT_EQ(listed(apply(all, { dismiss_all_action{} })),
              (std::vector<message>{ progress, cancellable }));
}

// A click names the row as it was shown; what jobs reported before it is
// reduced decides what is still that row.
TEST(messenger, a_dismissal_removes_the_row_shown_wherever_it_is_now)
{
    auto progress = make(message_type::cancellable_progress, "Rendering 1/3", "render::a", 0.3f);
    auto progressed = make(message_type::cancellable_progress, "Rendering 2/3", "render::a", 0.6f);
    auto failed = make(message_type::error, "Render failed", "render::a");
    auto twice = make(message_type::error, "twice");
    auto nan = make(message_type::info, "nan", {}, std::numeric_limits<float>::quiet_NaN());
    auto other = make(message_type::info, "other");
    // `index` and `shown` are the click, `now` is the list when the click is reduced, and `after`
    // is what must be left.
    struct row
    {
        const char* name;
        std::uint64_t index;
        message shown;
        std::vector<message> now;
        std::vector<message> after;
    };
    // A row that still reports progress under its id counts as the one shown, though its text and
    // factor changed; an error under that id does not, so the user gets to see it. Of two equal
    // rows one goes. The NaN row differs from itself under ==, so a search by equality alone would
    // miss it.
    for (auto const& r : std::vector<row>{
           { "moved up", 1, other, { other, twice }, { twice } },
           { "progressed in place", 1, progress, { other, progressed }, { other } },
           { "ended in an error under its id", 0, progress, { failed, other }, { failed, other } },
           { "gone", 0, progress, { other }, { other } },
           { "gone from past the end", 3, progress, { other }, { other } },
           { "one of two alike", 2, twice, { other, twice, twice }, { other, twice } },
           { "with a NaN factor", 0, nan, { nan, other }, { other } },
         }) {
        SCOPED_TRACE(r.name);
        messenger m;
        m.messages = persist::flex_vector<message>(r.now.begin(), r.now.end());
        EXPECT_EQ(listed(apply(m, { dismiss_message_at_index_action{ r.index, r.shown } })),
                  r.after);
    }
}

TEST(messenger, message_equality_compares_every_field_and_nan_never_equals)
{
    auto base = make(message_type::progress, "c", "id", 0.5f);
    // Six copies, each changed in one field below. A field added to message needs a copy of its
    // own here, or an equality that ignores it would pass.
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
    // The same object stands on both sides, so equality may not take a shortcut by address.
    EXPECT_NE(nan, nan);
}

TEST(messenger, type_names)
{
    EXPECT_EQ(to_string(message_type::error), "error");
    EXPECT_EQ(to_string(message_type::progress), "progress");
    EXPECT_EQ(to_string(message_type::cancellable_progress), "cancellable_progress");
    EXPECT_EQ(to_string(message_type::info), "info");
    // The value 4 lies outside the four types named above, and must throw instead of giving some
    // text.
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
    // Read once more because the loop also ends at the deadline; false then means that no cancel
    // came.
    return token.is_cancelled();
}

// The messenger reduced by a real store over a real worker pool.
struct messenger_store
{
    // Declared before the store, which refers to it, so it is built first and destroyed last. Two
    // threads are needed: the cancel test blocks one job while the other has to run.
    util::thread_pool_workers pool{ 2 };
    // Holds dispatched actions until step(), so a test can queue several and have them reduced in
    // one go.
    flux::manual_event_loop loop;
    flux::store<messenger_action, messenger, flux::ref<util::workers>> store{
        messenger{},
        [](messenger m, messenger_action a) { return update(std::move(m), a); },
        loop,
        pool
    };
};

TEST(messenger, cancel_at_index_cancels_exactly_that_job_and_keeps_the_list)
{
    messenger_store stores;
    auto& pool = stores.pool;
    auto& store = stores.store;

    util::random_engine engine{ 11u };
    auto first_job = util::work_id::generate(engine);
    auto second_job = util::work_id::generate(engine);
    // Keeps the first job running until the second has ended. Its token is read after the cancel
    // has done its work, so a false there shows that the cancel missed it.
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
    // Cancelling leaves the message listed; it asks the job to stop and does not dismiss its row.
    EXPECT_EQ(store.get(), before);
    EXPECT_FALSE(cancel_at(before.messages, 2));
    // A job no listed message reports on any more, or none at all, is not
    // cancelled.
    apply(before, { cancel_at_index_action{ 1, util::work_id::generate(engine) } });
    // The check is inside apply(), which fails if an effect comes back.
    apply(before, { cancel_at_index_action{ 1, util::work_id{} } });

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

// Reports that worker threads queued before a click are reduced first, in the
// same step: one takes away the row above the clicked ones and one adds an
// unread error. Each click still reaches the row that was shown.
TEST(messenger, reports_reduced_before_a_click_cannot_redirect_it)
{
    messenger_store stores;
    auto& pool = stores.pool;
    auto& store = stores.store;
    util::random_engine engine{ 7u };
    std::promise<void> open;
    auto const opened = open.get_future().share();
    auto job = [&](std::string id, std::future<bool>& cancelled) {
        auto m = make(message_type::cancellable_progress, id, id, 0.5f);
        m.work_id = util::work_id::generate(engine);
        // Shared with the posted function, which sets it after this lambda has returned.
        auto result = std::make_shared<std::promise<bool>>();
        cancelled = result->get_future();
        pool.post(m.work_id, [opened, result](util::cancellation_token token) {
            // Holds the job until the clicks are reduced; a token read earlier would tell nothing
            // about them.
            opened.wait();
            result->set_value(token.is_cancelled());
        });
        return m;
    };
    std::future<bool> a_cancelled, b_cancelled;
    auto const a = job("job::a", a_cancelled);
    auto const read = make(message_type::error, "read");
    auto const b = job("job::b", b_cancelled);
    auto const unread = make(message_type::error, "unread");
    store.dispatch(a);
    store.dispatch(read);
    store.dispatch(b);
    store.step();
    // The rows the user sees: `a` at 0, `read` at 1, `b` at 2.
    auto const shown = store.get().messages;

    store.dispatch(dismiss_message_by_id_action{ a.id });
    store.dispatch(unread);
    // By now the list is `read`, `b`, `unread`. Index 2 alone would pick `unread` and index 1
    // below would dismiss `b`; the row carried by each action leads to `b` and `read` instead.
    store.dispatch(*cancel_at(shown, 2));
    store.dispatch(*dismiss_at(shown, 1));
    store.step();
    open.set_value();

    EXPECT_EQ(listed(store.get()), (std::vector<message>{ b, unread }));
    // Dismissing a job's message does not cancel the job.
    EXPECT_FALSE(a_cancelled.get());
    EXPECT_TRUE(b_cancelled.get());
}

} // namespace
} // namespace zan::model
