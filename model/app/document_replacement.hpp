#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The steps between a command that replaces the open document (New, Open, a
// recent file) or ends the run (Close) and its doing: the take being
// recorded reaches the document, running work is cancelled or kept, unsaved
// changes are saved or let go, the session is saved. The window shows the
// questions and hands the answers back; this decides what comes next.
namespace zan::model {

enum class replacement_kind
{
    close,
    new_document,
    open,
    open_recent,
};

enum class replacement_question
{
    cancel_work,  // background work runs: cancel it and go on?
    save_changes, // the document has unsaved changes: save, discard or cancel?
    file_name,    // the untitled document is to be saved: under which name?
};

// What a replacement does through the application. Each step that takes
// time calls its `done` once it has ended, failed or not, on the thread
// that runs the replacement.
struct replacement_steps
{
    // Ends a recording, if one runs; `done` once its take is in the document.
    std::function<void(std::function<void()> done)> finish_take;
    std::function<bool()> has_cancellable_work;
    std::function<void()> cancel_work;
    std::function<bool()> dirty;
    // The document has no file yet.
    std::function<bool()> untitled;
    // Saves the document to `file`, to its own file when empty.
    std::function<void(std::string const& file, std::function<void()> done)> save;
    std::function<void(std::function<void()> done)> save_session;
    std::function<void(replacement_question)> ask;
    // The command itself, all questions answered; `file` names the recent
    // file to open.
    std::function<void(replacement_kind, std::string const& file)> proceed;
};

// One replacement at a time; one thread (the window's).
class document_replacement
{
  public:
    explicit document_replacement(replacement_steps steps);

    // Starts `kind`; one still asking or waiting is given up (a question
    // left unanswered must not block the next command), its late steps
    // doing nothing.
    void start(replacement_kind kind, std::string file = {});

    // The answers; one to a question not being asked is ignored.
    void cancel_work();
    void keep_work();
    void save_changes();
    void discard_changes();
    void keep_changes();
    // The file the untitled document is to be saved to, as the window names
    // it.
    void name(std::string const& file);
    void no_name();

    // The question waiting for its answer, if any.
    std::optional<replacement_question> asking() const { return asking_; }
    // A replacement is under way: asking, or waiting for a step.
    bool running() const { return running_; }

  private:
    void after_take();
    void changes();
    void ask(replacement_question question);
    void save(std::string const& file);
    void saved();
    void finish();
    void proceed();
    void end();
    // Whether `question` is the one asked; it is answered then.
    bool answering(replacement_question question);
    // `next` for a step of the current replacement; nothing once another
    // started or this one ended.
    std::function<void()> step_of(void (document_replacement::*next)());

    replacement_steps steps_;
    replacement_kind kind_ = replacement_kind::close;
    std::string file_;
    std::optional<replacement_question> asking_;
    bool running_ = false;
    // Counts the replacements started; a step's `done` names its own.
    std::uint64_t run_ = 0;
    // What a late `done` finds once this is gone.
    std::shared_ptr<document_replacement*> self_ = std::make_shared<document_replacement*>(this);
};

} // namespace zan::model
