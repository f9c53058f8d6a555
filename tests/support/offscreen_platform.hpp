#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace zan::test {

// The platform ctest sets for Qt's tests, also for a test program started by
// hand; call before the application object is made.
inline void use_offscreen_platform()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
}

} // namespace zan::test
