/*
 * Checks how the launcher decides between graphics hardware and Qt Quick's software drawing. The
 * decision is fed from three sides: renderer names given as plain strings, a scratch folder that
 * takes the place of /dev, and environment variables pinned for the length of a scope. Both the
 * environment and Qt Quick's backend name belong to the whole process, so a test that changes them
 * has to put them back for the tests that run after it.
 */
#include "launcher/scene_graph.hpp"

#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>

namespace zan::launcher {
namespace {

TEST(scene_graph, renderers_that_draw_on_the_processor_are_told_from_graphics_hardware)
{
    struct renderer
    {
        char const* name;
        bool on_processor;
    };
    // Letter case must not matter, and "LLVM" alone proves nothing: the AMD hardware name holds
    // "LLVM 15.0.6" too. An empty name counts as hardware.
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

// An environment variable as a test sets it (nullptr: unset), its value
// back at the end: the test runner chooses the software backend for every
// test, and a developer's shell may force Mesa's software renderer.
class scoped_variable
{
  public:
    scoped_variable(char const* name, char const* value)
      : name_{ name }
      , saved_{ qgetenv(name) }
      , was_set_{ qEnvironmentVariableIsSet(name) }
    {
        set(value ? std::optional<QByteArray>{ value } : std::nullopt);
    }
    ~scoped_variable() { set(was_set_ ? std::optional<QByteArray>{ saved_ } : std::nullopt); }
    // A copy would write the saved value back a second time, at the end of its own scope.
    scoped_variable(scoped_variable const&) = delete;
    scoped_variable& operator=(scoped_variable const&) = delete;

  private:
    void set(std::optional<QByteArray> const& value) const
    {
        if (value)
            qputenv(name_, *value);
        else
            qunsetenv(name_);
    }

    char const* name_;
    QByteArray saved_;
    // qgetenv gives an empty array both for an unset variable and for one set to nothing; this
    // flag lets the destructor restore the right one of the two.
    bool was_set_;
};

// A folder standing for /dev with the named entries.
std::filesystem::path devices(QTemporaryDir const& scratch,
                              std::initializer_list<char const*> entries)
{
    std::filesystem::path const root{ scratch.path().toStdString() };
    for (auto const* entry : entries) {
        std::filesystem::create_directories((root / entry).parent_path());
        // The temporary stream leaves an empty regular file, so the check under test has only
        // names and places to go by, not device nodes.
        std::ofstream{ root / entry };
    }
    return root;
}

TEST(scene_graph,
     a_machine_without_a_graphics_device_draws_with_the_software_adaptation_and_loads_no_driver)
{
    struct machine
    {
        std::initializer_list<char const*> entries;
        bool device;
    };
    // The by-path case creates a "dri" folder with no card or render node directly in it, so the
    // folder's mere existence must not count as a device.
    for (auto const& [entries, device] : {
           machine{ {}, false },
           machine{ { "null", "tty0", "snd/controlC0" }, false },
           machine{ { "dri/by-path/pci-0000:00:02.0-render" }, false },
           machine{ { "dri/renderD128" }, true },
           machine{ { "dri/card0" }, true },
           machine{ { "nvidia0", "nvidiactl" }, true },
         }) {
        // A new folder for each machine, or the entries of earlier ones would still be there.
        QTemporaryDir scratch;
        auto const root = devices(scratch, entries);
        EXPECT_EQ(has_graphics_device(root), device)
          << (entries.size() ? *entries.begin() : "nothing");
    }

    // The choice names the backend; the graphics interface itself is read
    // only once, by the first window.
    scoped_variable const no_backend{ "QT_QUICK_BACKEND", nullptr };
    scoped_variable const no_forced_software{ "LIBGL_ALWAYS_SOFTWARE", nullptr };
    auto const backend = QQuickWindow::sceneGraphBackend();
    QTemporaryDir scratch;
    EXPECT_FALSE(
      choose_scene_graph_without_driver(devices(scratch, { "dri/renderD128" })).has_value())
      << "a device is left to the renderer's probe";
    EXPECT_EQ(QQuickWindow::sceneGraphBackend(), backend);
    // The scratch folder still holds dri/renderD128 from the call above, so a subfolder that does
    // not exist plays the machine without devices.
    auto const chosen = choose_scene_graph_without_driver(devices(scratch, {}) / "none");
    ASSERT_TRUE(chosen.has_value());
    EXPECT_TRUE(chosen->contains(QStringLiteral("no graphics device"))) << chosen->toStdString();
    EXPECT_EQ(QQuickWindow::sceneGraphBackend(), QStringLiteral("software"));
    QQuickWindow::setSceneGraphBackend(backend);
}

TEST(scene_graph, a_backend_the_user_chose_is_left_alone)
{
    scoped_variable const chosen{ "QT_QUICK_BACKEND", "opengl" };
    auto const backend = QQuickWindow::sceneGraphBackend();
    EXPECT_FALSE(choose_scene_graph().has_value());
    EXPECT_FALSE(choose_scene_graph_without_driver("/nonexistent").has_value());
    EXPECT_EQ(QQuickWindow::sceneGraphBackend(), backend);
}

} // namespace
} // namespace zan::launcher
