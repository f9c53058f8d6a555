#include <QGuiApplication>
#include <QtPlugin>

#include <gtest/gtest.h>

// The core plugin, linked in: the engine finds it by the module's URI.
Q_IMPORT_PLUGIN(Plugin)

// The application object outlives every test and goes before Qt's own
// statics do, so it lives here. cmake/zan.cmake sets the platform for ctest;
// a program started by hand gets the same.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app{ argc, argv };
    QCoreApplication::setOrganizationName(QStringLiteral("zan-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("zan"));
    return RUN_ALL_TESTS();
}
