#include "lib/platform/window.hpp"

#include <spdlog/spdlog.h>

#include <QWindow>

#include <mutex>

namespace zan::platform {

namespace {

void log_title_bar_styling_missing()
{
    static std::once_flag logged;
    std::call_once(logged, [] {
        spdlog::info("title-bar and window-button styling are not available on this platform");
    });
}

} // namespace

void hide_title_bar(QWindow&)
{
    log_title_bar_styling_missing();
}

void move_window_buttons(QWindow&, QPoint)
{
    log_title_bar_styling_missing();
}

void set_fixed_size(QWindow& window)
{
    auto const size = window.size();
    window.setMinimumSize(size);
    window.setMaximumSize(size);
}

void set_stays_on_top(QWindow& window, bool on_top)
{
    // Changing a shown window's flags makes some platforms map it anew, so
    // only a real change is passed on.
    if (window.flags().testFlag(Qt::WindowStaysOnTopHint) != on_top)
        window.setFlag(Qt::WindowStaysOnTopHint, on_top);
}

} // namespace zan::platform
