#include "tests/support/offscreen_platform.hpp"

#include <QGuiApplication>
#include <QtPlugin>

#include <gtest/gtest.h>

// The core plugin, linked in: the engine finds it by the module's URI.
Q_IMPORT_PLUGIN(Plugin)

// The application object outlives every test and goes before Qt's own
// statics do, so it lives here.
int main(int argc, char** argv)
{
    zan::test::use_offscreen_platform();
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app{ argc, argv };
    QCoreApplication::setOrganizationName(QStringLiteral("zan-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("zan"));
    return RUN_ALL_TESTS();
}
