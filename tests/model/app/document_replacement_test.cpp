/*
 * Runs document replacements (close, new, open, open recent) against a scripted application that
 * writes down the steps it is asked to take. A replacement first has the running take finished,
 * then asks what the state calls for, saves if told to, and at last carries out its command;
 * closing also saves the session. Steps that take time leave a callback in a queue, and a test
 * decides when it runs, so answers, commands and even destruction can fall between a step's start
 * and its end.
 */
#include "model/app/document_replacement.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace zan::model {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

// The application as a replacement sees it: every step it takes is written
// down, and the steps that take time end when the test lets them.
struct replacement_app
{
    bool work = false;
    bool dirty = false;
    bool untitled = false;
    bool save_fails = false;
    std::vector<std::string> said;
    // Callbacks of the steps that have not ended, oldest first. Until a test runs one, the
    // replacement waits as it would for a real take or save.
    std::deque<std::function<void()>> waiting;

    // The steps hold a pointer to this object and read its flags when called, not when built. So
    // the app has to outlive their use and must not be moved after this call, while its flags may
    // change midway.
    replacement_steps steps()
    {
        return {
            .finish_take =
              [this](std::function<void()> done) {
                  said.push_back("finish take");
                  waiting.push_back(std::move(done));
              },
            .has_cancellable_work = [this] { return work; },
            .cancel_work =
              [this] {
                  said.push_back("cancel work");
                  work = false;
              },
            .dirty = [this] { return dirty; },
            .untitled = [this] { return untitled; },
            .save =
              [this](std::string const& file, std::function<void()> done) {
                  said.push_back("save " + (file.empty() ? std::string{ "own file" } : file));
                  waiting.push_back([this, done = std::move(done)] {
                      // The callback carries no result. A failed save is told by dirty still being
                      // true when done runs, so the flag has to be settled first.
                      dirty = dirty && save_fails;
                      done();
                  });
              },
            .save_session =
              [this](std::function<void()> done) {
                  said.push_back("session save");
                  waiting.push_back(std::move(done));
              },
            .ask =
              [this](replacement_question q) {
                  said.push_back(q == replacement_question::cancel_work    ? "ask cancel work"
                                 : q == replacement_question::save_changes ? "ask save"
                                                                           : "ask name");
              },
            .proceed =
              [this](replacement_kind kind, std::string const& file) {
                  said.push_back(kind == replacement_kind::close          ? "quit"
                                 : kind == replacement_kind::new_document ? "new"
                                 : kind == replacement_kind::open         ? "choose document"
                                                                          : "open " + file);
              },
        };
    }
    // Ends the step that has waited longest.
    void run_one()
    {
        // Taken out of the queue before it is called, since ending a step may queue the next one.
        // The queue must not be empty here.
        auto next = std::move(waiting.front());
        waiting.pop_front();
        next();
    }
    // Ends the steps under way, and those they start.
    void run()
    {
        while (!waiting.empty())
            run_one();
    }
};

void give(document_replacement& r, std::string const& answer)
{
    // "name /x" passes on what follows its five-character prefix, here "/x". An unknown answer
    // fails the test instead of being skipped, so a misspelt row cannot pass unnoticed.
    if (answer == "cancel work")
        r.cancel_work();
    else if (answer == "keep work")
        r.keep_work();
    else if (answer == "save")
        r.save_changes();
    else if (answer == "discard")
        r.discard_changes();
    else if (answer == "keep")
        r.keep_changes();
    else if (answer == "no name")
        r.no_name();
    else if (answer.starts_with("name "))
        r.name(answer.substr(5));
    else
        FAIL() << "no answer " << answer;
}

// The order is take, work, changes, name, save, session, and then the command itself. Closing asks
// about cancellable work, while the rows for new and recent leave it running. Keeping the work or
// the changes, giving no name, or a failed save stops the command with nothing after it. In
// "close, untitled, named" the answer save leads to the name question first, and the name given
// becomes the file saved.
TEST(document_replacement,
     each_command_asks_what_the_document_and_the_work_need_then_goes_on_or_stops)
{
    using enum replacement_kind;
    struct row
    {
        const char* name;
        replacement_kind kind;
        replacement_app app;
        std::vector<std::string> answers;
        std::vector<std::string> said;
    };
    auto const app = [](bool work, bool dirty, bool untitled = false, bool save_fails = false) {
        return replacement_app{ work, dirty, untitled, save_fails, {}, {} };
    };
    std::vector<row> const rows{
        { "close, nothing to ask",
          close,
          app(false, false),
          {},
          { "finish take", "session save", "quit" } },
        { "close, changes discarded",
          close,
          app(false, true),
          { "discard" },
          { "finish take", "ask save", "session save", "quit" } },
        { "close, changes kept",
          close,
          app(false, true),
          { "keep" },
          { "finish take", "ask save" } },
        { "close, changes saved",
          close,
          app(false, true),
          { "save" },
          { "finish take", "ask save", "save own file", "session save", "quit" } },
        { "close, the save fails",
          close,
          app(false, true, false, true),
          { "save" },
          { "finish take", "ask save", "save own file" } },
        { "close, untitled, named",
          close,
          app(false, true, true),
          { "save", "name /d/song.zancomposer" },
          { "finish take",
            "ask save",
            "ask name",
            "save /d/song.zancomposer",
            "session save",
            "quit" } },
        { "close, untitled, no name given",
          close,
          app(false, true, true),
          { "save", "no name" },
          { "finish take", "ask save", "ask name" } },
        { "close, work cancelled, changes discarded",
          close,
          app(true, true),
          { "cancel work", "discard" },
          { "finish take", "ask cancel work", "cancel work", "ask save", "session save", "quit" } },
        { "close, work cancelled, nothing unsaved",
          close,
          app(true, false),
          { "cancel work" },
          { "finish take", "ask cancel work", "cancel work", "session save", "quit" } },
        { "close, work kept",
          close,
          app(true, true),
          { "keep work" },
          { "finish take", "ask cancel work" } },
        { "new leaves the work going",
          new_document,
          app(true, false),
          {},
          { "finish take", "new" } },
        { "new, changes saved",
          new_document,
          app(false, true),
          { "save" },
          { "finish take", "ask save", "save own file", "new" } },
        { "new, changes kept",
          new_document,
          app(false, true),
          { "keep" },
          { "finish take", "ask save" } },
        { "open, changes discarded",
          open,
          app(false, true),
          { "discard" },
          { "finish take", "ask save", "choose document" } },
        { "open, the save fails",
          open,
          app(false, true, false, true),
          { "save" },
          { "finish take", "ask save", "save own file" } },
        { "recent, nothing to ask",
          open_recent,
          app(true, false),
          {},
          { "finish take", "open /d/other.zancomposer" } },
        { "recent, untitled, named",
          open_recent,
          app(false, true, true),
          { "save", "name /d/new.zancomposer" },
          { "finish take",
            "ask save",
            "ask name",
            "save /d/new.zancomposer",
            "open /d/other.zancomposer" } },
    };
    // Each row is copied, and its steps are made from the copy, because they point into the app
    // they were made from.
    for (auto r : rows) {
        SCOPED_TRACE(r.name);
        document_replacement replacement{ r.app.steps() };
        replacement.start(r.kind, r.kind == open_recent ? "/d/other.zancomposer" : "");
        r.app.run();
        for (auto const& answer : r.answers) {
            EXPECT_TRUE(replacement.asking()) << "not asked before " << answer;
            give(replacement, answer);
            r.app.run();
        }
        EXPECT_THAT(r.app.said, ElementsAreArray(r.said));
        EXPECT_FALSE(replacement.running());
        EXPECT_FALSE(replacement.asking());
    }
}

// Whether there are unsaved changes is read when the take has ended, not at the start. Read
// earlier, this run would find nothing to save and go on to the new document without asking about
// the take.
TEST(document_replacement, the_questions_wait_for_the_take)
{
    replacement_app app{ .dirty = false };
    document_replacement replacement{ app.steps() };
    replacement.start(replacement_kind::new_document);
    // The take makes the document dirty as it arrives.
    app.dirty = true;
    EXPECT_THAT(app.said, ElementsAre("finish take"));
    app.run();
    EXPECT_THAT(app.said, ElementsAre("finish take", "ask save"));
    EXPECT_EQ(replacement.asking(), replacement_question::save_changes);
}

// An answer counts only while its own question is open. It is ignored before a start, while the
// take is still on its way, when another question is open, and once the question has been
// answered.
TEST(document_replacement, an_answer_to_no_question_asked_does_nothing)
{
    replacement_app app{ .work = true, .dirty = true };
    document_replacement replacement{ app.steps() };
    for (auto const* answer : { "cancel work", "save", "discard", "name /x", "no name", "keep" })
        give(replacement, answer);
    EXPECT_THAT(app.said, IsEmpty()) << "nothing started";

    replacement.start(replacement_kind::close);
    for (auto const* answer : { "save", "discard", "keep", "name /x", "no name" })
        give(replacement, answer);
    EXPECT_THAT(app.said, ElementsAre("finish take")) << "answered before the take";
    app.run();
    for (auto const* answer : { "save", "discard", "keep", "name /x", "no name" })
        give(replacement, answer);
    EXPECT_EQ(replacement.asking(), replacement_question::cancel_work);
    give(replacement, "cancel work");
    // The first answer moved on to the save question at once, so neither the repeated one nor the
    // contrary one fits any more.
    give(replacement, "cancel work");
    give(replacement, "keep work");
    EXPECT_THAT(app.said, ElementsAre("finish take", "ask cancel work", "cancel work", "ask save"));
    give(replacement, "save");
    // The save is under way and its question closed, so this must not skip ahead to the session
    // save.
    give(replacement, "discard");
    app.run();
    EXPECT_THAT(app.said,
                ElementsAre("finish take",
                            "ask cancel work",
                            "cancel work",
                            "ask save",
                            "save own file",
                            "session save",
                            "quit"));
}

// Starting a command drops the one before, whether that waits for an answer, a take or a save.
// Callbacks of the dropped command still run, but they lead to no further step.
TEST(document_replacement, a_later_command_gives_up_one_left_waiting)
{
    replacement_app app{ .dirty = true };
    document_replacement replacement{ app.steps() };
    // A question nobody answered, then a take still on its way.
    replacement.start(replacement_kind::close);
    app.run();
    replacement.start(replacement_kind::open);
    replacement.start(replacement_kind::open_recent, "/d/b.zancomposer");
    // Ends both takes yet asks once, as the first take belongs to the dropped open and has nothing
    // left to continue.
    app.run();
    EXPECT_THAT(app.said,
                ElementsAre("finish take", "ask save", "finish take", "finish take", "ask save"));
    give(replacement, "discard");
    EXPECT_EQ(app.said.back(), "open /d/b.zancomposer");

    // A save under way when another command starts ends nothing of it.
    app.said.clear();
    app.dirty = true;
    replacement.start(replacement_kind::close);
    app.run();
    give(replacement, "save");
    replacement.start(replacement_kind::new_document);
    // The save ends first: the new command still waits for its take.
    app.run_one();
    // The save did its work and cleared dirty, but the close it belonged to was dropped, so no
    // session save or quit follows.
    EXPECT_THAT(app.said, ElementsAre("finish take", "ask save", "save own file", "finish take"));
    EXPECT_TRUE(replacement.running());
    app.run();
    // No question this time: dirty is read after the second take, and the earlier save had already
    // cleared it.
    EXPECT_THAT(app.said,
                ElementsAre("finish take", "ask save", "save own file", "finish take", "new"));
}

// The take's callback is still queued when its replacement is destroyed. Running it must not ask
// anything or reach into the dead object. The app is declared outside the block because it holds
// that queue.
TEST(document_replacement, a_step_ending_after_the_replacement_is_gone_does_nothing)
{
    replacement_app app{ .dirty = true };
    {
        document_replacement replacement{ app.steps() };
        replacement.start(replacement_kind::close);
    }
    app.run();
    EXPECT_THAT(app.said, ElementsAre("finish take"));
}

} // namespace
} // namespace zan::model
