/*
 * Carries log lines from the threads that log them to the interface. The sink formats and queues
 * each line under its mutex and posts a delivery only when none is waiting. On the log object's
 * thread, deliver empties that queue and append updates the text, the rows and the status before
 * it emits this object's own signals. Teardown detaches the sink before it replaces the default
 * logger.
 */
#include "qml/log_object.hpp"

#include "model/app/session_files.hpp"
#include "qml/status_text.hpp"
#include "util/capped_file_sink.hpp"

#include <QMetaObject>

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <memory>
#include <utility>

namespace zan::qml {

namespace {

// The constructor compares the result with dirs.data to tell whether there is a session folder to
// lock.
std::filesystem::path log_folder(model::app_dirs const& dirs, model::session_params const& session)
{
    if (session.session_id.is_nil() || session.session_id == session.last_session_id)
        return dirs.data;
    return model::current_session_dir(dirs, session);
}

} // namespace

Log::Sink::Sink(Log* log)
  : log_{ log }
{
}

void Log::Sink::detach()
{
    // base_sink holds this same mutex around sink_it_, so a line in progress finishes before the
    // pointer is cleared.
    std::lock_guard lock{ mutex_ };
    log_ = nullptr;
}

void Log::Sink::sink_it_(spdlog::details::log_msg const& msg)
{
    if (!log_)
        return;
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    if (pending_.size() >= Log::pending_cap)
        pending_.pop_front();
    pending_.emplace_back(formatted.data(), formatted.size());
    // The delivery already posted will take this line too.
    if (posted_)
        return;
    posted_ = true;
    // The lambda copies a local pointer and so never reads log_ without the lock. As the log
    // object is the call's context, Qt drops the call if that object is destroyed first.
    auto* log = log_;
    QMetaObject::invokeMethod(
      log, [log] { log->deliver(); }, Qt::QueuedConnection);
}

std::deque<std::string> Log::Sink::take()
{
    std::lock_guard lock{ mutex_ };
    // Cleared under the same lock that empties the queue: a later line then posts a new delivery
    // and is not stranded.
    posted_ = false;
    return std::exchange(pending_, {});
}

void Log::Sink::flush_() {}

Log::Log(model::app_dirs const& dirs, model::session_params const& session)
{
    auto const folder = log_folder(dirs, session);
    auto err = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    auto to_file = std::make_shared<util::capped_file_sink>(
      folder / "log.txt", folder / previous_file_name, file_cap);
    sink_ = std::make_shared<Sink>(this);
    auto logger =
      std::make_shared<spdlog::logger>("", spdlog::sinks_init_list{ err, to_file, sink_ });
    // Another instance's start-up clean-up leaves this run's folder alone.
    if (folder != std::filesystem::path{ dirs.data })
        session_lock_ = std::make_unique<model::session_lock>(folder);
    // Installed last, so a throw above leaves the former default logger in place.
    spdlog::set_default_logger(std::move(logger));
}

Log::~Log()
{
    // A thread still holding the old logger can keep the sink alive, but no longer reaches this
    // object through it.
    sink_->detach();
    spdlog::set_default_logger(
      std::make_shared<spdlog::logger>("", std::make_shared<spdlog::sinks::stderr_sink_mt>()));
}

void Log::deliver()
{
    QStringList lines;
    for (auto const& line : sink_->take())
        lines.append(QString::fromStdString(line));
    append(lines);
}

void Log::append(QStringList const& lines)
{
    // The status below reads shown.last(), which needs at least one line.
    if (lines.isEmpty())
        return;
    QStringList shown;
    shown.reserve(lines.size());
    for (auto const& line : lines) {
        content_.append(line);
        // The text keeps its line ends; the rows and the status get the line without them.
        auto bare = line;
        while (bare.endsWith(QLatin1Char('\n')) || bare.endsWith(QLatin1Char('\r')))
            bare.chop(1);
        shown.append(std::move(bare));
    }
    if (content_.size() > content_cap + content_trim_step) {
        // Cut at a line start, keeping at most the cap; a single line longer
        // than the cap is cut within it.
        auto const least = content_.size() - content_cap;
        // Starting one character early accepts a cut that already falls on a line start. At
        // 1,114,113 characters least is 65,537: a newline at 65,536 cuts there, one at 65,600 cuts
        // 65,601.
        auto const newline = content_.indexOf(QLatin1Char('\n'), least - 1);
        // If the only newline found ends the text, cutting after it would leave nothing, so least
        // is used.
        auto const cut = newline < 0 || newline + 1 >= content_.size() ? least : newline + 1;
        content_.remove(0, cut);
    }
    lines_.append(shown);
    status_ = short_status(shown.last());
    status_level_ = status_level(shown.last());
    status_tip_ = status_tip(shown.last());
    for (auto const& line : lines)
        Q_EMIT message(line);
    Q_EMIT contentChanged(content_);
    Q_EMIT statusChanged();
}

} // namespace zan::qml
