#include "model/app/document_replacement.hpp"

#include <utility>

namespace zan::model {

document_replacement::document_replacement(replacement_steps steps)
  : steps_{ std::move(steps) }
{
}

void document_replacement::start(replacement_kind kind, std::string file)
{
    ++run_;
    kind_ = kind;
    file_ = std::move(file);
    asking_.reset();
    running_ = true;
    // The questions wait for the take: they are about the document with it.
    steps_.finish_take(step_of(&document_replacement::after_take));
}

void document_replacement::after_take()
{
    // Only the run's end abandons the work; a new document leaves it going.
    if (kind_ == replacement_kind::close && steps_.has_cancellable_work())
        ask(replacement_question::cancel_work);
    else
        changes();
}

void document_replacement::changes()
{
    if (steps_.dirty())
        ask(replacement_question::save_changes);
    else
        finish();
}

void document_replacement::ask(replacement_question question)
{
    asking_ = question;
    steps_.ask(question);
}

void document_replacement::cancel_work()
{
    if (!answering(replacement_question::cancel_work))
        return;
    steps_.cancel_work();
    changes();
}

void document_replacement::keep_work()
{
    if (answering(replacement_question::cancel_work))
        end();
}

void document_replacement::save_changes()
{
    if (!answering(replacement_question::save_changes))
        return;
    if (steps_.untitled())
        ask(replacement_question::file_name);
    else
        save({});
}

void document_replacement::discard_changes()
{
    if (answering(replacement_question::save_changes))
        finish();
}

void document_replacement::keep_changes()
{
    if (answering(replacement_question::save_changes))
        end();
}

void document_replacement::name(std::string const& file)
{
    if (answering(replacement_question::file_name))
        save(file);
}

void document_replacement::no_name()
{
    if (answering(replacement_question::file_name))
        end();
}

void document_replacement::save(std::string const& file)
{
    steps_.save(file, step_of(&document_replacement::saved));
}

void document_replacement::saved()
{
    // A failed save leaves the changes, and the document, open.
    if (steps_.dirty())
        end();
    else
        finish();
}

void document_replacement::finish()
{
    if (kind_ == replacement_kind::close)
        steps_.save_session(step_of(&document_replacement::proceed));
    else
        proceed();
}

void document_replacement::proceed()
{
    auto const kind = kind_;
    auto const file = std::move(file_);
    end();
    steps_.proceed(kind, file);
}

// Every way to an end has answered the question asked, if any.
void document_replacement::end()
{
    running_ = false;
}

bool document_replacement::answering(replacement_question question)
{
    if (!running_ || asking_ != question)
        return false;
    asking_.reset();
    return true;
}

std::function<void()> document_replacement::step_of(void (document_replacement::*next)())
{
    return [self = std::weak_ptr<document_replacement*>{ self_ }, run = run_, next] {
        auto const alive = self.lock();
        if (!alive)
            return;
        auto* replacement = *alive;
        // A step ends once: it is due only while its run waits for it.
        if (replacement->run_ == run && replacement->running_ && !replacement->asking_)
            (replacement->*next)();
    };
}

} // namespace zan::model
