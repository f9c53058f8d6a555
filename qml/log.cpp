/*
 * Installs a default spdlog logger that writes to standard error, a file and a text kept for the
 * interface. The sink formats each line on the logging thread and queues it to the Log object, so
 * content_ changes only on that object's thread. On destruction the sink is detached first, then a
 * plain logger takes over.
 */
#include "qml/log.hpp"

#include "model/app/session_files.hpp"

#include <QMetaObject>

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <memory>
#include <utility>

namespace zan::qml {

namespace {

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

// Takes the lock that spdlog's base sink holds around sink_it_, so once this returns no logging
// thread is still using the pointer.
void Log::Sink::detach()
{
    std::lock_guard lock{ mutex_ };
    log_ = nullptr;
}

void Log::Sink::sink_it_(spdlog::details::log_msg const& msg)
{
    if (!log_)
        return;
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    std::string line{ formatted.data(), formatted.size() };
    auto* log = log_;
    QMetaObject::invokeMethod(
      log,
      [log, line = std::move(line)] { log->append(QString::fromStdString(line)); },
      Qt::QueuedConnection);
}

void Log::Sink::flush_() {}

Log::Log(model::app_dirs const& dirs, model::session_params const& session)
{
    // The file is truncated on opening, so it starts empty for each Log.
    auto const file = (log_folder(dirs, session) / "log.txt").string();
    auto err = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    auto to_file = std::make_shared<spdlog::sinks::basic_file_sink_mt>(file, true);
    sink_ = std::make_shared<Sink>(this);
    auto logger =
      std::make_shared<spdlog::logger>("", spdlog::sinks_init_list{ err, to_file, sink_ });
    spdlog::set_default_logger(std::move(logger));
}

Log::~Log()
{
    sink_->detach();
    spdlog::set_default_logger(
      std::make_shared<spdlog::logger>("", std::make_shared<spdlog::sinks::stderr_sink_mt>()));
}

void Log::append(QString const& line)
{
    content_.append(line);
    // The extra step keeps a full text from being cut at every line. Were the cap 100 and the step
    // 20, a text of 125 would have least 25; a newline at 30 makes the cut 31 and leaves 94. A
    // newline that ends the text is not used, as cutting there would leave nothing.
    if (content_.size() > content_cap + content_trim_step) {
        // Cut at a line start, keeping at most the cap; a single line longer
        // than the cap is cut within it.
        auto const least = content_.size() - content_cap;
        auto const newline = content_.indexOf(QLatin1Char('\n'), least - 1);
        auto const cut = newline < 0 || newline + 1 >= content_.size() ? least : newline + 1;
        content_.remove(0, cut);
    }
    Q_EMIT message(line);
    Q_EMIT contentChanged(content_);
}

} // namespace zan::qml
