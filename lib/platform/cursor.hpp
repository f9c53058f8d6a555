#pragma once

#include <QPoint>
#include <QStringView>

#include <functional>

// The mouse cursor of the display: read and moved through Qt, and watched by
// tests, which see every move the system asks for. GUI thread only.
namespace zan::platform {

// Whether a client on the Qt platform of this name can move the cursor: Qt
// moves it everywhere except under Wayland, whose compositors let no client
// warp the pointer.
bool can_set_cursor(QStringView platform_name);
// The same for the running application; false before it exists.
bool can_set_cursor();

// The cursor's position in global screen coordinates.
QPoint cursor_pos();
// Moves the cursor to `pos` in global screen coordinates; Qt itself skips a
// move to where the cursor already is, and does nothing where it cannot move
// it.
void set_cursor_pos(QPoint pos);

// While it lives, `seen` is called with every position given to
// set_cursor_pos, before the cursor moves; the newest watch alone sees them.
class cursor_watch
{
  public:
    explicit cursor_watch(std::function<void(QPoint)> seen);
    ~cursor_watch();
    cursor_watch(cursor_watch const&) = delete;
    cursor_watch& operator=(cursor_watch const&) = delete;

  private:
    cursor_watch* previous_;
    std::function<void(QPoint)> seen_;

    friend void set_cursor_pos(QPoint pos);
};

} // namespace zan::platform
