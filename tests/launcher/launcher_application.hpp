#pragma once

#include "launcher/handlers.hpp"
#include "tests/support/offscreen_platform.hpp"

namespace zan::launcher {

// One application object for the test program, as the launcher has, on the
// offscreen platform. It is never destroyed: at exit, once a window has been
// shown, Qt's own statics are gone before a static application's turn comes,
// and its input devices crash on the way out.
inline ZantorApplication& zantor_application()
{
    static int argc = 1;
    static char name[] = "test_launcher";
    static char* argv[] = { name, nullptr };
    test::use_offscreen_platform();
    static auto* app = new ZantorApplication{ argc, argv };
    return *app;
}

} // namespace zan::launcher
