#pragma once

#include <QPoint>

class QWindow;

// How a window of the interface is dressed. Qt does what it can on this
// platform; the title-bar look that only macOS offers (content beneath a
// transparent title bar, the window buttons moved into the content) is a
// no-op here, logged once per process. GUI thread only.
namespace zan::platform {

void hide_title_bar(QWindow& window);
// Puts the window's close, minimise and zoom buttons at `offset` inside its
// content.
void move_window_buttons(QWindow& window, QPoint offset);
// The user can no longer resize the window: its least and greatest sizes
// become its present size.
void set_fixed_size(QWindow& window);
// Keeps the window above the others, or lets it take the normal level again.
void set_stays_on_top(QWindow& window, bool on_top);

} // namespace zan::platform
