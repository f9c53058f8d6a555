/*
 * Checks the guard around calls made from QML and the walker that tries an object's members with
 * bad values. guarded() runs a callable, turns what it throws into one log line with the given
 * name and returns a fallback; refuse_argument() supplies the throw for a bad argument. The walker
 * is tested the other way round, on an object with faults built in, by searching its report for
 * each of them. The log capture has to exist before the calls, as the asserts read its lines.
 */
#include "qml/boundary.hpp"
#include "tests/qml/support/hostile_walker.hpp"
#include "tests/support/log_capture.hpp"

#include <QObject>
#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace zan::qml {
namespace {

TEST(qml_boundary, every_exception_is_logged_once_and_answered_with_the_neutral_value)
{
    zan::test::log_capture logs;
    // The return type picks the fallback: -1 for int, false for bool, null for a pointer, an empty
    // QString. The unsigned case passes its own, 7.
    EXPECT_EQ(guarded("count", []() -> int { throw std::runtime_error{ "broken" }; }), -1);
    EXPECT_EQ(guarded("flag", []() -> bool { throw 42; }), false);
    EXPECT_EQ(guarded("object", []() -> QObject* { throw std::logic_error{ "x" }; }), nullptr);
    EXPECT_EQ(guarded("text", []() -> QString { throw std::bad_alloc{}; }), QString{});
    EXPECT_EQ(guarded("size", 7u, []() -> unsigned { throw std::runtime_error{ "y" }; }), 7u);
    guarded("nothing", [] { throw "a C string"; });
    EXPECT_EQ(guarded("fine", [] { return 5; }), 5);

    auto const entries = logs.entries();
    // Seven calls give six lines, as the one returning 5 does not throw.
    ASSERT_EQ(entries.size(), 6u);
    for (auto const& e : entries)
        EXPECT_EQ(e.level, spdlog::level::err);
    EXPECT_EQ(logs.texts(),
              (std::vector<std::string>{ "error on count: broken",
                                         "error on flag: unknown exception",
                                         "error on object: x",
                                         "error on text: std::bad_alloc",
                                         "error on size: y",
                                         "error on nothing: unknown exception" }));
}

TEST(qml_boundary, argument_checks_name_the_argument_and_the_value)
{
    zan::test::log_capture logs;
    guarded("changeZoom", [] { refuse_argument("zoom", std::numeric_limits<float>::quiet_NaN()); });
    guarded("changeTheme", [] { refuse_argument("theme", QStringLiteral("bad")); });
    guarded("changePort", [] { refuse_argument("port", 70000); });
    EXPECT_EQ(logs.texts(),
              (std::vector<std::string>{ "error on changeZoom: invalid zoom: nan",
                                         "error on changeTheme: invalid theme: bad",
                                         "error on changePort: invalid port: 70000" }));
    EXPECT_THROW(refuse_argument("x", 1), argument_error);
}

// An object with the faults the walker must find, one per member.
class faulty_object : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int level READ level WRITE setLevel)

  public:
    int dispatched = 0;
    int shown = 0;

    Q_INVOKABLE void throwsOut(double v)
    {
        // Throws for NaN alone, so the walker has to try NaN to find it.
        if (std::isnan(v))
            throw std::runtime_error{ "nan" };
    }
    Q_INVOKABLE void logsTwice(QString)
    {
        spdlog::error("error on logsTwice: one");
        spdlog::error("error on logsTwice: two");
    }
    Q_INVOKABLE void namesAnother(int) { spdlog::error("error on somethingElse: no"); }
    Q_INVOKABLE void dispatchesAnyway(int v)
    {
        // Counts before it checks, so a negative value is both refused and dispatched.
        ++dispatched;
        if (v < 0)
            spdlog::error("error on dispatchesAnyway: negative");
    }
    Q_INVOKABLE void sound(int v)
    {
        guarded("sound", [&] {
            if (v < 0)
                refuse_argument("v", v);
            // Reached only for accepted values: refuse_argument() throws out of the lambda first,
            // and guarded() logs the single line.
            ++dispatched;
        });
    }
    int level() const { return shown; }
    void setLevel(int v)
    {
        if (v == -1)
            spdlog::error("error on level: refused");
        // Runs for the refused -1 too, so the shown level changes although an error was logged.
        shown = v;
    }
};

TEST(qml_boundary, the_hostile_walker_finds_each_kind_of_fault)
{
    zan::test::log_capture logs;
    faulty_object object;
    test::hostile_walk how;
    // Both callbacks refer to the local object, which has to live as long as the walk; their
    // values before and after a call tell whether a refusal still changed something.
    how.dispatched = [&] { return std::size_t(object.dispatched); };
    how.state = [&] { return std::to_string(object.shown); };
    auto const failures = test::walk_hostile(object, logs, how);

    auto found = [&](std::string const& text) {
        for (auto const& f : failures)
            if (f.find(text) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(found("throwsOut: exception left it: nan"));
    EXPECT_TRUE(found("logsTwice: 2 error lines"));
    EXPECT_TRUE(found("namesAnother: error line names another"));
    EXPECT_TRUE(found("dispatchesAnyway: refused, but dispatched"));
    EXPECT_TRUE(found("level: refused, but changed what it shows"));
    EXPECT_FALSE(found("sound")) << "a sound member is not reported";
}

} // namespace
} // namespace zan::qml

#include "boundary_test.moc"
