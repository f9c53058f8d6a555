/*
 * Drives a Messenger the way the interface would and checks what it shows against the store behind
 * it. Messages go in through dispatch, gestures such as dismiss and cancel go through the
 * Messenger, and neither shows until settle() has let the commit through. The checks then compare
 * the store's own list with the Messenger's counts, rows and signals. Tables of cases run on one
 * store, so what a case leaves behind reaches the next unless it is cleared. The last test swaps
 * settle() for a running Qt loop and posts from a worker thread.
 */
#include "qml/messenger_object.hpp"
#include "tests/qml/support/hostile_walker.hpp"
#include "tests/qml/support/qml_fixture.hpp"
#include "util/random_engine.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zan::qml {
namespace {

// The id and the last field stay empty, so a message built here cannot be addressed by id and has
// no job behind it. The factor is fixed at 0.5, which is the value the QML row test reads back.
model::message shown(model::message_type type, std::string content, std::string url = {})
{
    return model::message{ type, std::move(content), std::move(url), {}, 0.5f, {} };
}

class qml_messenger : public test::qml_store
{
  protected:
    // Built on first use and then kept for the whole test, so spies and rows taken at different
    // moments watch the same object.
    Messenger& messenger()
    {
        if (!messenger_)
            messenger_ = std::make_unique<Messenger>(
              Messenger::context_t{ store().get_context() },
              store().map([](model::composer_app const& a) { return a.messenger; }));
        return *messenger_;
    }
    // All the messages are dispatched before the single settle, so they arrive in one commit. The
    // case with two errors in one commit depends on this.
    void post(std::vector<model::message> const& messages)
    {
        for (auto const& m : messages)
            store().dispatch(m);
        settle();
    }
    // "type content" of each message in the model.
    std::vector<std::string> listed()
    {
        std::vector<std::string> out;
        for (auto const& m : messages())
            out.push_back(model::to_string(m.type) + " " + m.content);
        return out;
    }

    // As a member of the derived fixture it is destroyed before the base, which holds the store it
    // reads.
    std::unique_ptr<Messenger> messenger_;
};

struct messenger_row
{
    const char* name;
    // Posted in one commit before the gestures run.
    std::vector<model::message> before;
    // Runs the gestures and checks what the row shows in between.
    std::function<void(Messenger&, std::function<void()> settle)> gestures;
    // The expected end state: the store's list in the form listed() gives, then the Messenger's
    // two counts.
    std::vector<std::string> after;
    int count;
    int errors;
};

TEST_F(qml_messenger, the_list_follows_each_gesture)
{
    using model::message_type;
    auto const progress = shown(message_type::progress, "loading");
    auto const first = shown(message_type::error, "first");
    auto const second = shown(message_type::error, "second", "http://x");
    std::vector<messenger_row> const rows{
        { "an empty list gives the default row",
          {},
          [](Messenger& m, auto) {
              // The caller owns the row that message() returns, hence the unique_ptr. A position
              // without a message still gives an object, one that reads as an empty error.
              std::unique_ptr<Message> row{ m.message(0) };
              ASSERT_TRUE(row);
              EXPECT_EQ(row->type(), "error");
              EXPECT_EQ(row->content(), "");
              EXPECT_EQ(row->url(), "");
              EXPECT_EQ(row->factor(), 0.0f);
          },
          {},
          0,
          0 },
        { "dismissAll keeps only progress",
          { progress, first, second },
          [](Messenger& m, auto settle) {
              // The count takes in the progress as well, while errors() leaves it out: one
              // progress and two errors give 3 and 2.
              EXPECT_EQ(m.count(), 3);
              EXPECT_EQ(m.errors(), 2);
              m.dismissAll();
              settle();
          },
          { "progress loading" },
          1,
          0 },
        { "a row follows its position",
          { first, second },
          [](Messenger& m, auto settle) {
              std::unique_ptr<Message> row{ m.message(0) };
              EXPECT_EQ(row->content(), "first");
              QSignalSpy url{ row.get(), &Message::urlChanged };
              m.dismiss(0);
              settle();
              EXPECT_EQ(row->content(), "second");
              EXPECT_EQ(row->url(), "http://x");
              // Read before the second dismissal, which changes the url again, back to empty.
              EXPECT_EQ(url.count(), 1);
              m.dismiss(0);
              settle();
              // With nothing left at its position the row falls back to the same defaults that an
              // empty list gives.
              EXPECT_EQ(row->content(), "");
              EXPECT_EQ(row->type(), "error");
          },
          {},
          0,
          0 },
        { "negative positions change nothing",
          { first },
          [](Messenger& m, auto settle) {
              m.dismiss(-1);
              m.cancel(-1);
              settle();
          },
          { "error first" },
          1,
          1 },
        { "cancel keeps the message",
          { progress },
          [](Messenger& m, auto settle) {
              // Cancelling does not remove the message; taking it off the list is a separate step.
              m.cancel(0);
              settle();
          },
          { "progress loading" },
          1,
          0 },
        { "two errors of one text are two messages",
          {},
          [](Messenger& m, auto settle) {
              // The braces must come back as typed, so the text cannot be passed on as a format
              // string. Equal text does not merge the two messages either.
              m.error(QStringLiteral("same {}"));
              m.error(QStringLiteral("same {}"));
              settle();
          },
          { "error same {}", "error same {}" },
          2,
          2 },
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        // Dismissing all keeps progress messages, so one more dismissal at index 0 takes away the
        // progress a case may have left. That is enough while no case ends with more than one
        // progress; a second would leak into the next case.
        store().dispatch(model::dismiss_all_action{});
        store().dispatch(model::dismiss_message_at_index_action{ 0 });
        settle();
        post(r.before);
        r.gestures(messenger(), [this] { settle(); });
        // The list is read from the store and the counts from the Messenger, so the two sides must
        // agree.
        EXPECT_EQ(listed(), r.after);
        EXPECT_EQ(messenger().count(), r.count);
        EXPECT_EQ(messenger().errors(), r.errors);
    }
}

// A job's report queued before a click is reduced first, in the same step,
// and takes away the row above the one clicked: the click still reaches the
// message that was shown where the person clicked.
TEST_F(qml_messenger, a_report_reduced_before_a_click_cannot_redirect_it)
{
    using model::message_type;
    // The fixed seed makes the work ids the same on every run, and drawing both from one engine
    // gives each job its own.
    util::random_engine engine{ 5u };
    auto const job = [&](std::string id, std::string content) {
        return model::message{ message_type::cancellable_progress, content, {}, std::move(id), 0.5f,
                               util::work_id::generate(engine) };
    };
    auto const above = job("job::a", "a");
    auto const clicked = job("job::b", "b");
    // Holds both jobs until the click has been reduced. Without the gate a job could read its
    // token before the cancel arrived and report false by chance.
    std::promise<void> opened;
    auto const gate = opened.get_future().share();
    std::vector<std::future<bool>> cancelled;
    for (auto const& m : { above, clicked }) {
        // A promise cannot be copied, so the job holds it through a shared pointer and remains
        // copyable.
        auto result = std::make_shared<std::promise<bool>>();
        cancelled.push_back(result->get_future());
        // Posting under the message's own work id is what ties the message to this job, so that
        // cancelling the one reaches the other.
        pool.post(m.work_id, [gate, result](util::cancellation_token token) {
            gate.wait();
            result->set_value(token.is_cancelled());
        });
    }
    post({ above, clicked, model::error_message("read") });

    // Left unsettled on purpose. The Messenger still shows a, b, "read" when row 1 is clicked, but
    // by the time the click is reduced a is gone and index 1 holds "read".
    store().dispatch(model::dismiss_message_by_id_action{ above.id });
    messenger().cancel(1);
    settle();
    // Opened only after the settle, so both tokens are read once the cancel has taken effect.
    opened.set_value();
    // Dismissing the message of job a by id does not cancel that job.
    EXPECT_FALSE(cancelled[0].get());
    EXPECT_TRUE(cancelled[1].get());
    EXPECT_EQ(listed(), (std::vector<std::string>{ "cancellable_progress b", "error read" }));

    // The same race for dismiss. The rows are b, "read", "unread" and the click is on "read"; once
    // b is gone, index 1 would be "unread", yet "read" must be the one that goes.
    post({ model::error_message("unread") });
    store().dispatch(model::dismiss_message_by_id_action{ clicked.id });
    messenger().dismiss(1);
    settle();
    EXPECT_EQ(listed(), (std::vector<std::string>{ "error unread" }));
}

TEST_F(qml_messenger, counts_signal_only_when_they_change)
{
    // A notice counts as a message but not as an error, so the two counts start apart at 1 and 0.
    post({ shown(model::message_type::info, "note") });
    QSignalSpy count{ &messenger(), &Messenger::countChanged };
    QSignalSpy errors{ &messenger(), &Messenger::errorsChanged };
    messenger().error(QStringLiteral("bad"));
    EXPECT_EQ(count.count(), 0) << "nothing before the commit";
    settle();
    ASSERT_EQ(count.count(), 1);
    // The signal carries the new value, here the notice plus the error.
    EXPECT_EQ(count[0][0].toInt(), 2);
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors[0][0].toInt(), 1);
    // Position 5 is past the two rows, so nothing changes and neither signal may fire again.
    messenger().dismiss(5);
    settle();
    EXPECT_EQ(count.count(), 1);
    EXPECT_EQ(errors.count(), 1);
}

// The moment to show an error is the commit that brings it: a progress that
// ends in an error under its id, a new error among others, not a notice, not
// a dismissal, not the same error posted again.
TEST_F(qml_messenger, an_error_is_told_once_at_the_commit_that_brings_it)
{
    auto const with_id = [](model::message_type type, std::string content, std::string id) {
        return model::message{ type, std::move(content), {}, std::move(id), 0.0f, {} };
    };
    messenger();
    struct row
    {
        char const* name;
        std::vector<model::message> posted;
        std::vector<std::string> told;
    };
    // The cases run in order on one list and build on each other: the failure takes over the id of
    // the progress, and the repeat meets the error already there. Of two errors in one commit, the
    // later one is told.
    for (auto const& r : std::vector<row>{
           { "a progress", { with_id(model::message_type::progress, "Loading", "load::a") }, {} },
           { "its failure",
             { with_id(model::message_type::error, "Could not read a", "load::a") },
             { "Could not read a" } },
           { "the same again",
             { with_id(model::message_type::error, "Could not read a", "load::a") },
             {} },
           { "a notice", { shown(model::message_type::info, "note") }, {} },
           { "two errors in one commit",
             { model::error_message("first"), model::error_message("second") },
             { "second" } } }) {
        SCOPED_TRACE(r.name);
        // A new spy for each case, so earlier signals do not count.
        QSignalSpy told{ &messenger(), &Messenger::errorPosted };
        post(r.posted);
        std::vector<std::string> got;
        for (auto const& call : told)
            got.push_back(call[0].toString().toStdString());
        EXPECT_EQ(got, r.told);
    }
    messenger().dismissAll();
    settle();
    QSignalSpy told{ &messenger(), &Messenger::errorPosted };
    post({ model::error_message("second") });
    EXPECT_EQ(told.count(), 1) << "an error posted after its dismissal is new again";
}

TEST_F(qml_messenger, rows_reach_qml_as_script_owned_objects)
{
    post({ shown(model::message_type::cancellable_progress, "export") });
    // The Messenger comes in as a required property, and the binding calls message(0) from script,
    // which is the call that decides who owns the row.
    auto object = qml.create(QStringLiteral(R"(
        import QtQml 2.15
        import Zan.Core 1.0
        QtObject {
            required property Messenger messenger
            property Message row: messenger.message(0)
            property string text: row.type + " " + row.content + " " + row.factor
        }
    )"),
                             { { "messenger", QVariant::fromValue(&messenger()) } });
    ASSERT_TRUE(object) << qml.errors();
    EXPECT_EQ(object->property("text").toString(), "cancellable_progress export 0.5");
    auto* row = object->property("row").value<Message*>();
    ASSERT_TRUE(row);
    // The script engine must free the row, since no C++ code keeps it. The other tests call
    // message() directly and therefore have to delete the row themselves.
    EXPECT_EQ(QQmlEngine::objectOwnership(row), QQmlEngine::JavaScriptOwnership);
}

TEST_F(qml_messenger, hostile_input_leaves_nothing_behind)
{
    // Gives the walk one existing message, so valid positions are met as well as bad ones.
    post({ shown(model::message_type::progress, "keep") });
    test::hostile_walk how;
    how.settle = [this] { settle(); };
    how.dispatched = [this] { return dispatched(); };
    auto const failures = test::walk_hostile(messenger(), logs, how);
    EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
}

} // namespace
} // namespace zan::qml

namespace zan::qml {
namespace {

// Uses the store that commits through Qt's own loop, where the other fixture calls settle().
class qml_messenger_on_qt_loop : public test::qml_quick_store
{};

TEST_F(qml_messenger_on_qt_loop, a_message_posted_from_a_worker_arrives_with_qt_running)
{
    Messenger m{ Messenger::context_t{ quick_store().get_context() },
                 quick_store().map([](model::composer_app const& a) { return a.messenger; }) };
    QSignalSpy count{ &m, &Messenger::countChanged };
    // The worker gets its own copy of the context and touches neither the Messenger nor the
    // fixture.
    Messenger::context_t context{ quick_store().get_context() };
    std::thread worker{ [context] { context.dispatch(model::error_message("from a job")); } };
    worker.join();
    // The dispatch is complete once the worker has been joined, yet the Messenger is unchanged:
    // the commit waits for the Qt loop on this thread.
    EXPECT_EQ(m.count(), 0);
    ASSERT_TRUE(test::run_qt_until([&] { return m.count() == 1; }));
    EXPECT_EQ(count.count(), 1);
    std::unique_ptr<Message> row{ m.message(0) };
    EXPECT_EQ(row->content(), "from a job");
}

} // namespace
} // namespace zan::qml
