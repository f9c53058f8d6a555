/*
 * Restyles a window whenever one of the properties describing it changes. A setter stores the new
 * value and emits its signal; the constructor connects those signals to `update`, which applies
 * the whole look again from the stored members.
 */
#include "qml/window_titlebar_remover.hpp"

#include "lib/platform/window.hpp"
#include "qml/boundary.hpp"

namespace zan::qml {

namespace {

// The member is stored before the signal goes out because `update` reads it; the other order would
// apply the old value. An equal value emits nothing.
template<typename T, typename Signal>
void set_remover_value(WindowTitlebarRemover* self, T& member, T value, Signal changed)
{
    if (member == value)
        return;
    member = value;
    Q_EMIT(self->*changed)(value);
}

} // namespace

WindowTitlebarRemover::WindowTitlebarRemover(QObject* parent)
  : QObject{ parent }
{
    connect(this, &WindowTitlebarRemover::windowChanged, this, &WindowTitlebarRemover::update);
    connect(this, &WindowTitlebarRemover::flagsChanged, this, &WindowTitlebarRemover::update);
    // `update` never reads `visible_`; a change of it only triggers another pass.
    connect(this, &WindowTitlebarRemover::visibleChanged, this, &WindowTitlebarRemover::update);
    connect(
      this, &WindowTitlebarRemover::buttonOffsetXChanged, this, &WindowTitlebarRemover::update);
    connect(
      this, &WindowTitlebarRemover::buttonOffsetYChanged, this, &WindowTitlebarRemover::update);
}

void WindowTitlebarRemover::setWindow(QWindow* window)
{
    // A destroyed window has already turned `window_` null, so setting null afterwards emits
    // nothing.
    if (window == window_.data())
        return;
    window_ = window;
    Q_EMIT windowChanged(window);
}

void WindowTitlebarRemover::setFlags(int flags)
{
    set_remover_value(this, flags_, flags, &WindowTitlebarRemover::flagsChanged);
}

void WindowTitlebarRemover::setVisible(bool visible)
{
    set_remover_value(this, visible_, visible, &WindowTitlebarRemover::visibleChanged);
}

void WindowTitlebarRemover::setButtonOffsetX(int x)
{
    set_remover_value(this, button_offset_x_, x, &WindowTitlebarRemover::buttonOffsetXChanged);
}

void WindowTitlebarRemover::setButtonOffsetY(int y)
{
    set_remover_value(this, button_offset_y_, y, &WindowTitlebarRemover::buttonOffsetYChanged);
}

void WindowTitlebarRemover::update()
{
    guarded("update", [&] {
        // Flags and offsets may be set before the window; they wait in the members until one
        // arrives.
        if (!window_)
            return;
        auto& w = *window_;
        platform::hide_title_bar(w);
        // The dialog type, and the types built on it such as the tool type.
        if ((flags_ & Qt::Dialog) == Qt::Dialog)
            platform::set_fixed_size(w);
        platform::set_stays_on_top(w, (flags_ & Qt::WindowStaysOnTopHint) != 0);
        platform::move_window_buttons(w, QPoint{ button_offset_x_, button_offset_y_ });
    });
}

} // namespace zan::qml
