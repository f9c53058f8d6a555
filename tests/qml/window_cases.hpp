#pragma once

#include "tests/qml/test_child.hpp"
#include "tests/support/xvfb_display.hpp"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QString>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace zan::qml::test {

// The parent's part of a suite of cases in a real window: an X server, a
// child of this test program running the cases `filter` names on it, with
// `env_name` set to a fresh artefact folder `artefacts_name` (below the
// working folder) where the child keeps its screenshots, and the child's
// verdict. Called from the suite's parent test, which the child skips.
inline void run_window_cases(char const* env_name,
                             QString const& artefacts_name,
                             QString const& filter,
                             std::chrono::milliseconds limit)
{
    if (std::getenv(env_name))
        GTEST_SKIP() << "the child runs the cases";
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    zan::test::xvfb_display display;
    ASSERT_TRUE(display.ready()) << "Xvfb did not start on any free display";

    auto const artefacts = QDir::current().absoluteFilePath(artefacts_name);
    QDir{ artefacts }.removeRecursively();
    QDir{}.mkpath(artefacts);
    auto env = x_window_environment(display.name());
    env.insert(QString::fromLatin1(env_name), artefacts);
    auto const output = run_test_child(env, filter, limit);
    if (::testing::Test::HasFailure())
        ADD_FAILURE() << "screenshots of the failures: " << artefacts.toStdString();
    EXPECT_EQ(output.find("[  SKIPPED ]"), std::string::npos) << output;
}

// The child's window, made from the interface file `main` below `interface`
// into `object`, at the screen's corner and active (keys go to the active
// window only). Null when it did not show.
inline QQuickWindow* show_main_window(QQmlEngine& engine,
                                      QString const& interface,
                                      QString const& main,
                                      std::unique_ptr<QObject>& object)
{
    engine.addImportPath(interface);
    QQmlComponent component{ &engine, QUrl::fromLocalFile(interface + main) };
    if (component.isError())
        return nullptr;
    object.reset(component.create());
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    if (!window)
        return nullptr;
    window->setPosition(0, 0);
    window->requestActivate();
    // A minute: only a hang takes that long, however loaded the machine.
    if (!QTest::qWaitForWindowExposed(window, 60000) || !QTest::qWaitForWindowActive(window, 60000))
        return nullptr;
    return window;
}

// The composer's, from "Zan/Composer/Main.qml".
inline QQuickWindow* show_composer_window(QQmlEngine& engine,
                                          QString const& interface,
                                          std::unique_ptr<QObject>& object)
{
    return show_main_window(engine, interface, QStringLiteral("/Zan/Composer/Main.qml"), object);
}

} // namespace zan::qml::test
