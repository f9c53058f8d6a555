/*
 * Checks what becomes of toolkit messages, of exceptions from event handlers and of exceptions
 * that nobody catches. Messages and handler errors are read back from a log capture, the latter
 * after passing through the application object the tests share. The uncaught ones end the process,
 * so they run in a child whose exit and error output are matched.
 */
#include "launcher/handlers.hpp"
#include "tests/launcher/launcher_application.hpp"
#include "tests/support/log_capture.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace zan::launcher {
namespace {

// Debug messages share the info level with info messages and are told apart by their prefix. The
// fatal type is handed straight to the function, so Qt's own abort after a fatal message does not
// happen here.
TEST(launcher_messages, each_toolkit_type_goes_to_its_log_level_and_format)
{
    struct row
    {
        QtMsgType type;
        spdlog::level::level_enum level;
        std::string text;
    };
    auto const context = QMessageLogContext{};
    for (auto const& [type, level, text] : { row{ QtDebugMsg, spdlog::level::info, "debug: x" },
                                             row{ QtInfoMsg, spdlog::level::info, "x" },
                                             row{ QtWarningMsg, spdlog::level::warn, "x" },
                                             row{ QtCriticalMsg, spdlog::level::err, "x" },
                                             row{ QtFatalMsg, spdlog::level::critical, "x" } }) {
        SCOPED_TRACE(text);
        // A new capture for each row, so that exactly one entry can be expected.
        test::log_capture log;
        log_qt_message(type, context, QStringLiteral("x"));
        auto const entries = log.entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].level, level);
        EXPECT_EQ(entries[0].text, text);
    }
}

// If the message were used as the format string, "{}" and "{0}" would ask for arguments that do
// not exist. The ü shows that the text is written in the local 8-bit encoding.
TEST(launcher_messages, braces_in_a_message_are_text_not_format)
{
    test::log_capture log;
    log_qt_message(QtWarningMsg, QMessageLogContext{}, QStringLiteral("y {} {0} ü"));
    ASSERT_EQ(log.texts().size(), 1u);
    EXPECT_EQ(log.texts()[0], QStringLiteral("y {} {0} ü").toLocal8Bit().toStdString());
}

// Throws from its event handler what it is told to.
class launcher_throwing_receiver : public QObject
{
  public:
    // Must be set before a User event arrives, since calling an empty std::function throws an
    // exception of its own.
    std::function<void()> on_event;
    int events = 0;

    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        // Counted before the call, so that an event whose handler throws counts too.
        ++events;
        on_event();
        return true;
    }
};

TEST(launcher_notify, an_exception_from_an_event_handler_is_logged_and_the_loop_goes_on)
{
    auto& app = zantor_application();
    launcher_throwing_receiver receiver;
    receiver.setObjectName(QStringLiteral("thrower"));
    // typeid gives the compiler's own spelling of the type, so it is asked for here and not
    // written out. The "6QEvent" below is such a spelling as well.
    auto const object_type = std::string{ typeid(receiver).name() };

    struct row
    {
        std::function<void()> raise;
        std::string line;
    };
    for (auto const& [raise, line] :
         { row{ [] { throw std::runtime_error{ "boom" }; },
                "Error boom sending event 6QEvent to object thrower (" + object_type + ")" },
           row{ [] { throw 42; },
                "Error <unknown> sending event 6QEvent to object thrower (" + object_type +
                  ")" } }) {
        SCOPED_TRACE(line);
        receiver.on_event = raise;
        test::log_capture log;
        // Delivered by the running loop, which must still run after it.
        QCoreApplication::postEvent(&receiver, new QEvent{ QEvent::User });
        auto still_running = false;
        // Leaves the loop with a code of its own: exec() returns 7 only if the loop went on after
        // the exception and reached this call.
        QTimer::singleShot(0, &app, [&] {
            still_running = true;
            QCoreApplication::exit(7);
        });
        EXPECT_EQ(app.exec(), 7);
        EXPECT_TRUE(still_running);
        auto const entries = log.entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].level, spdlog::level::err);
        EXPECT_EQ(entries[0].text, line);
    }
    // One event for each of the two rows, so none was lost or delivered again.
    EXPECT_EQ(receiver.events, 2);
}

TEST(launcher_notify, a_sent_event_that_throws_counts_as_not_handled)
{
    zantor_application();
    launcher_throwing_receiver receiver;
    receiver.on_event = [] { throw std::runtime_error{ "boom" }; };
    test::log_capture log;
    QEvent event{ QEvent::User };
    // The handler throws before its return, so the false has to come from the application.
    EXPECT_FALSE(QCoreApplication::sendEvent(&receiver, &event));
    receiver.on_event = [] {};
    EXPECT_TRUE(QCoreApplication::sendEvent(&receiver, &event));
    // Two events were sent, but only the one that threw leaves an entry.
    EXPECT_EQ(log.texts().size(), 1u);
}

// The handler is installed before main. An exception leaving a noexcept
// function ends the process as one leaving main does, past the catch of the
// test's own statement.
void launcher_escape(void (*raise)()) noexcept
{
    raise();
}

void launcher_throw_logic_error()
{
    launcher_escape([] { throw std::logic_error{ "bad" }; });
}

void launcher_throw_int()
{
    launcher_escape([] { throw 42; });
}

TEST(launcher_terminate, prints_the_pending_exception_and_a_stack_trace_then_aborts)
{
    // This style starts the test program anew for the child instead of going on from a fork, which
    // matters once earlier tests have started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(launcher_throw_logic_error(),
                testing::KilledBySignal(SIGABRT),
                "^terminate_backtrace caught unhandled exception: bad\n 0# .*\n 1# ");
    // An int carries no text to print, so the line only says that the exception is unknown.
    EXPECT_EXIT(launcher_throw_int(),
                testing::KilledBySignal(SIGABRT),
                "^terminate_backtrace caught unknown/unhandled exception.\n 0# .*\n 1# ");
    // Without a pending exception the output begins with the trace itself.
    EXPECT_EXIT(std::terminate(), testing::KilledBySignal(SIGABRT), "^ 0# .*\n 1# ");
}

} // namespace
} // namespace zan::launcher
