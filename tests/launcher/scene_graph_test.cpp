#include "launcher/scene_graph.hpp"

#include <QQuickWindow>
#include <QSGRendererInterface>

#include <gtest/gtest.h>

#include <cstdlib>

namespace zan::launcher {
namespace {

TEST(scene_graph, renderers_that_draw_on_the_processor_are_told_from_graphics_hardware)
{
    struct renderer
    {
        char const* name;
        bool on_processor;
    };
    for (auto const& [name, on_processor] : {
           renderer{ "llvmpipe (LLVM 15.0.6, 256 bits)", true },
           renderer{ "softpipe", true },
           renderer{ "Mesa Software Rasterizer", true },
           renderer{ "LLVMPIPE (LLVM 11)", true },
           renderer{ "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false },
           renderer{ "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false },
           renderer{ "NVIDIA GeForce GTX 1080/PCIe/SSE2", false },
           renderer{ "", false },
         })
        EXPECT_EQ(renders_on_processor(QString::fromLatin1(name)), on_processor) << name;
}

TEST(scene_graph, a_backend_the_user_chose_is_left_alone)
{
    ::setenv("QT_QUICK_BACKEND", "opengl", 1);
    auto const api = QQuickWindow::graphicsApi();
    EXPECT_FALSE(choose_scene_graph().has_value());
    EXPECT_EQ(QQuickWindow::graphicsApi(), api);
    ::unsetenv("QT_QUICK_BACKEND");
}

} // namespace
} // namespace zan::launcher
