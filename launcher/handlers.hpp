#pragma once

#include <QApplication>
#include <QString>
#include <QtGlobal>

// The process-wide handlers: toolkit messages into the default logger, an
// exception from an event handler logged instead of ending the process, and
// the pending exception with a stack trace when the process terminates.
namespace zan::launcher {

// The toolkit's message handler; any thread. Logs through whatever the default
// logger is at the time, which the core plugin replaces when a root starts.
void log_qt_message(QtMsgType type, QMessageLogContext const& context, QString const& message);

// Installed by std::set_terminate before main runs; writes to standard error
// without locking and aborts.
[[noreturn]] void terminate_with_backtrace();

} // namespace zan::launcher

// The application object: every event passes through its notify.
class ZantorApplication : public QApplication
{
  public:
    using QApplication::QApplication;

    // An exception escaping the receiver is logged and the event counts as
    // not handled; the event loop goes on. Thread that delivers the event.
    bool notify(QObject* receiver, QEvent* event) override;
};
