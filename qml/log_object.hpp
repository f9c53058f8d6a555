#pragma once

#include "model/app/app_dirs.hpp"
#include "model/app/session_files.hpp"
#include "qml/log_lines.hpp"

#include <QAbstractItemModel>
#include <QObject>
#include <QString>
#include <QStringList>

#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace zan::qml {

// The process log: builds the default logger (standard error, "log.txt",
// then this object) and shows every line to the interface. `content` keeps
// the newest lines, up to `content_cap` characters of whole lines, and
// `lines` the newest `LogLines::line_cap` lines for a view. The file
// "log.txt", emptied at start, keeps up to `file_cap` bytes of lines; past
// that they move to `previous_file_name` and it starts over, so that a long
// run neither fills the disk nor meets a file size limit. Every line reaches
// the file as it is logged, so a killed run leaves all of them in it.
class Log : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString content READ content NOTIFY contentChanged)
    Q_PROPERTY(QAbstractItemModel* lines READ lines CONSTANT)
    // The newest line in short, for a status row, and its level.
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString statusLevel READ statusLevel NOTIFY statusChanged)
    // The same line told in sentences, for the row's tooltip.
    Q_PROPERTY(QString statusTip READ statusTip NOTIFY statusChanged)

  public:
    // Gathers the formatted lines and posts one delivery to the log object's
    // thread for all that arrive before it runs; never waits for it.
    class Sink : public spdlog::sinks::base_sink<std::mutex>
    {
      public:
        explicit Sink(Log* log);
        // Any thread: no line reaches the log object after this returns.
        void detach();
        // Any thread: the lines gathered since the last call, oldest first.
        std::deque<std::string> take();

      protected:
        void sink_it_(spdlog::details::log_msg const& msg) override;
        void flush_() override;

      private:
        Log* log_;
        std::deque<std::string> pending_;
        bool posted_ = false;
    };

    static constexpr qsizetype content_cap = qsizetype{ 1 } << 20;
    static constexpr std::size_t file_cap = std::size_t{ 4 } << 20;
    static constexpr char previous_file_name[] = "log.1.txt";
    // Lines waiting for a stalled GUI thread beyond this many give way to
    // newer ones (the file has them all).
    static constexpr std::size_t pending_cap = 20000;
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
    QAbstractItemModel* lines() { return &lines_; }
    QString status() const { return status_; }
    QString statusLevel() const { return status_level_; }
    QString statusTip() const { return status_tip_; }

    // GUI thread: what the sink's posted delivery does there, for each line
    // `message`, then once `contentChanged`.
    void append(QStringList const& lines);
    void append(QString const& line) { append(QStringList{ line }); }

  Q_SIGNALS:
    void contentChanged(QString content);
    void message(QString text);
    void statusChanged();

  private:
    void deliver();

    LogLines lines_;
    std::unique_ptr<model::session_lock> session_lock_;
    std::shared_ptr<Sink> sink_;
    QString content_;
    QString status_;
    QString status_level_;
    QString status_tip_;
};

} // namespace zan::qml
