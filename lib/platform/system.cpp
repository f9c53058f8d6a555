#include "lib/platform/system.hpp"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>

#include <spdlog/spdlog.h>

namespace zan::platform {

namespace {

// A dark palette for every role the controls and the painted views read:
// light text on dark grounds, the selection and links in blues that keep
// their contrast on both.
QPalette make_dark_palette()
{
    QColor const window{ 0x35, 0x35, 0x35 };
    QColor const text{ 0xe6, 0xe6, 0xe6 };
    QColor const faded{ 0x80, 0x80, 0x80 };
    QPalette p{ window };
    for (auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        bool const off = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, off ? faded : text);
        p.setColor(group, QPalette::Base, QColor{ 0x24, 0x24, 0x24 });
        p.setColor(group, QPalette::AlternateBase, QColor{ 0x2e, 0x2e, 0x2e });
        p.setColor(group, QPalette::Text, off ? faded : text);
        p.setColor(group, QPalette::PlaceholderText, faded);
        p.setColor(group, QPalette::Button, QColor{ 0x3c, 0x3c, 0x3c });
        p.setColor(group, QPalette::ButtonText, off ? faded : text);
        p.setColor(group, QPalette::BrightText, QColor{ 0xff, 0x6b, 0x6b });
        p.setColor(group, QPalette::Light, QColor{ 0x55, 0x55, 0x55 });
        p.setColor(group, QPalette::Midlight, QColor{ 0x46, 0x46, 0x46 });
        p.setColor(group, QPalette::Mid, QColor{ 0x2a, 0x2a, 0x2a });
        p.setColor(group, QPalette::Dark, QColor{ 0x1e, 0x1e, 0x1e });
        p.setColor(group, QPalette::Shadow, QColor{ 0x0c, 0x0c, 0x0c });
        p.setColor(group,
                   QPalette::Highlight,
                   off ? QColor{ 0x50, 0x50, 0x50 } : QColor{ 0x2d, 0x7f, 0xc8 });
        p.setColor(group, QPalette::HighlightedText, off ? faded : QColor{ 0xff, 0xff, 0xff });
        p.setColor(group, QPalette::Link, QColor{ 0x6a, 0xb4, 0xf0 });
        p.setColor(group, QPalette::LinkVisited, QColor{ 0xb4, 0x8c, 0xe6 });
        p.setColor(group, QPalette::ToolTipBase, QColor{ 0x2a, 0x2a, 0x2a });
        p.setColor(group, QPalette::ToolTipText, text);
    }
    return p;
}

// The style's own palette, as it was before this layer first changed it,
// made explicit in every role: set like the dark one, it reaches every
// window and item the same way (an empty palette only drops the
// application's own, which items that have read theirs may keep).
QPalette const& standard_light_palette()
{
    static QPalette const standard = [] {
        auto p = QGuiApplication::palette();
        p.setResolveMask(~QPalette::ResolveMask{ 0 });
        return p;
    }();
    return standard;
}

// The palette belongs to the GUI application; a process without one (a
// tool, a core-only test) has nothing to recolour.
bool has_gui_application()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

void use_dark_appearance()
{
    spdlog::info("no system appearance to switch to dark; the application's palette turns dark");
    if (!has_gui_application())
        return;
    (void)standard_light_palette();
    QGuiApplication::setPalette(make_dark_palette());
}

void use_light_appearance()
{
    spdlog::info("no system appearance to switch to light; the application's palette turns light");
    if (has_gui_application())
        QGuiApplication::setPalette(standard_light_palette());
}

void request_microphone_access()
{
    spdlog::info("microphone access needs no permission on this platform");
}

} // namespace zan::platform
