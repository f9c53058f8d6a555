#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace zan::qml::test {

// The environment of a child that draws on the X display `display` with
// OpenGL, as the application does on a machine with a graphics device (here
// Mesa's software renderer stands in for the device's driver).
inline QProcessEnvironment x_window_environment(QString const& display)
{
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("rhi"));
    env.insert(QStringLiteral("QSG_RHI_BACKEND"), QStringLiteral("opengl"));
    env.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    return env;
}

// Runs the cases `filter` names in a child of this test program with `env`,
// and expects it to end normally with 0 within `limit`. Gives its output.
inline std::string run_test_child(QProcessEnvironment const& env,
                                  QString const& filter,
                                  std::chrono::milliseconds limit)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                { QStringLiteral("--gtest_filter=") + filter });
    EXPECT_TRUE(child.waitForStarted(180000)) << "the child did not start";
    auto const finished = child.waitForFinished(static_cast<int>(limit.count()));
    if (!finished) {
        child.kill();
        child.waitForFinished(5000);
    }
    auto output = QString::fromUtf8(child.readAll()).toStdString();
    EXPECT_TRUE(finished) << "the child did not finish in time\n" << output;
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
    return output;
}

} // namespace zan::qml::test
