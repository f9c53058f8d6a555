#pragma once

#include "launcher/handlers.hpp"
#include "tests/support/offscreen_platform.hpp"

namespace zan::launcher {

// One application object for the test program, as the launcher has, on the
// offscreen platform.
inline ZantorApplication& zantor_application()
{
    static int argc = 1;
    static char name[] = "test_launcher";
    static char* argv[] = { name, nullptr };
    test::use_offscreen_platform();
    static ZantorApplication app{ argc, argv };
    return app;
}

} // namespace zan::launcher
