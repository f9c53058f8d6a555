#include "tests/support/offscreen_platform.hpp"

#include <QGuiApplication>

#include <gtest/gtest.h>

// The cursor and the windows need a GUI application, which must outlive
// every test and go before Qt's own statics do, so it lives in main.
int main(int argc, char** argv)
{
    zan::test::use_offscreen_platform();
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app{ argc, argv };
    return RUN_ALL_TESTS();
}
