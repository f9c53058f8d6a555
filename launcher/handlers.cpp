/*
 * Gives the toolkit's messages and the program's uncaught exceptions a place where they can be
 * read. Messages go to the default logger at a level chosen from their type. An exception thrown
 * while an event is delivered is caught around that delivery and logged with the names of event
 * and receiver. One that nothing catches reaches the terminate handler, which is set during static
 * initialisation and writes to standard error, so it needs no logger.
 */
#include "launcher/handlers.hpp"

#include "util/log.hpp"

#include <boost/stacktrace.hpp>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <typeinfo>

namespace zan::launcher {

namespace {

// Before main, so that an exception escaping a static constructor of ours or
// of a library is reported too.
[[maybe_unused]] auto const previous_terminate_handler =
  std::set_terminate(&terminate_with_backtrace);

} // namespace

void log_qt_message(QtMsgType type, QMessageLogContext const&, QString const& message)
{
    auto const text = message.toLocal8Bit();
    // Borrows the bytes of `text`, which therefore has to stay a named local until the message is
    // logged.
    auto const view = std::string_view{ text.constData(), static_cast<std::size_t>(text.size()) };
    switch (type) {
        case QtDebugMsg:
            // Debug shares the info level, so the prefix tells them apart: "x" is logged as
            // "debug: x".
            logging::info("debug: {}", view);
            break;
        case QtInfoMsg:
            logging::info("{}", view);
            break;
        case QtWarningMsg:
            logging::warn("{}", view);
            break;
        case QtCriticalMsg:
            logging::error("{}", view);
            break;
        case QtFatalMsg:
            logging::critical("{}", view);
            // The toolkit aborts next: the line must be out before.
            spdlog::default_logger_raw()->flush();
            break;
    }
}

void terminate_with_backtrace()
{
    // Null when terminate was called without an exception, as by destroying a joinable thread:
    // then only the stack trace is written.
    if (auto const pending = std::current_exception()) {
        try {
            std::rethrow_exception(pending);
        } catch (std::exception const& e) {
            std::cerr << "terminate_backtrace caught unhandled exception: " << e.what()
                      << std::endl;
        } catch (...) {
            std::cerr << "terminate_backtrace caught unknown/unhandled exception." << std::endl;
        }
    }
    std::cerr << boost::stacktrace::stacktrace() << std::endl;
    std::abort();
}

} // namespace zan::launcher

namespace {

struct event_target_names
{
    const char* event;
    // Owns its text, since the converted name is a temporary; the two pointers refer to type names
    // that outlive the call.
    std::string object;
    const char* type;
};

// The names the error line gives; a missing event or receiver has none.
event_target_names names_of_event_target(QObject* receiver, QEvent* event)
{
    return { event ? typeid(*event).name() : "",
             receiver ? receiver->objectName().toLocal8Bit().toStdString() : std::string{},
             receiver ? typeid(*receiver).name() : "" };
}

} // namespace

bool ZantorApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (std::exception const& e) {
        auto const n = names_of_event_target(receiver, event);
        zan::logging::error(
          "Error {} sending event {} to object {} ({})", e.what(), n.event, n.object, n.type);
    } catch (...) {
        auto const n = names_of_event_target(receiver, event);
        zan::logging::error(
          "Error <unknown> sending event {} to object {} ({})", n.event, n.object, n.type);
    }
    return false;
}
