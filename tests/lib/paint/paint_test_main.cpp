#include <QGuiApplication>

#include <gtest/gtest.h>

// Fonts need a GUI application, which must outlive every test and go before
// Qt's own statics do, so it lives in main.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app{ argc, argv };
    return RUN_ALL_TESTS();
}
