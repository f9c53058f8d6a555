#pragma once

#include "model/app/app_dirs.hpp"

#include <QObject>
#include <QString>

#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>

#include <cstddef>
#include <mutex>
#include <string>

namespace zan::qml {

// The process log: builds the default logger (standard error, "log.txt",
// then this object) and shows every line to the interface. `content` keeps
// the newest lines, up to `content_cap` characters of whole lines; the file
// keeps them all.
class Log : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString content READ content NOTIFY contentChanged)

  public:
    // Posts each formatted line to the log object's thread; never waits for it.
    class Sink : public spdlog::sinks::base_sink<std::mutex>
    {
      public:
        explicit Sink(Log* log);
        // Any thread: no line reaches the log object after this returns.
        void detach();

      protected:
        void sink_it_(spdlog::details::log_msg const& msg) override;
        void flush_() override;

      private:
        Log* log_;
    };

    static constexpr qsizetype content_cap = qsizetype{ 1 } << 20;
    // Trimming waits for this much more, so its cost spreads over the lines.
    static constexpr qsizetype content_trim_step = qsizetype{ 64 } << 10;

    // The log goes into this run's session folder, or into the data folder
    // for no session or one equal to the last (a failing file sink throws
    // spdlog's error, and nothing is installed).
    Log(model::app_dirs const& dirs, model::session_params const& session);
    // Leaves a standard-error logger as the default, so later lines (the
    // toolkit's at teardown) still have somewhere to go.
    ~Log() override;

    QString content() const { return content_; }

    // GUI thread: what the sink's posted line does there.
    void append(QString const& line);

  Q_SIGNALS:
    void contentChanged(QString content);
    void message(QString text);

  private:
    std::shared_ptr<Sink> sink_;
    QString content_;
};

} // namespace zan::qml
