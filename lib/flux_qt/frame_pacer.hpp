#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

#include <chrono>
#include <optional>

namespace zan::flux {

// Holds a window's frames to its screen's refresh rate, as a display's
// vertical sync would. A window asks for a frame with an update request,
// which the platform delivers a few milliseconds later; where nothing waits
// for the display (Qt Quick's software adaptation, X servers without sync),
// frames then follow each other as fast as what they show changes, three
// a refresh while a playhead and meters move. The pacer lets a request
// through when the refresh interval since the last frame's slot has passed
// (or nearly: a quarter of it early, so that jitter never skips a slot), and
// otherwise holds it to that slot. Slots are a refresh apart, so frames
// average at most the refresh rate; a request after a pause starts a new
// slot at once, so a frame after input is never held.
class frame_pacer : public QObject
{
    Q_OBJECT

  public:
    explicit frame_pacer(QObject* parent = nullptr);

    // Paces `window` from now on, instead of the one before; null paces none.
    void watch(QQuickWindow* window);

    bool eventFilter(QObject* watched, QEvent* e) override;

    // The refresh interval of a screen refreshing `hertz` times a second:
    // 60 Hz where the rate is unknown or out of reason.
    static std::chrono::nanoseconds refresh_interval(double hertz);

  private:
    void deliver();

    QPointer<QQuickWindow> window_;
    QElapsedTimer clock_;
    QTimer slot_timer_;
    // The slot of the last frame let through, in the clock's nanoseconds.
    std::optional<qint64> slot_;
    // The held request goes through.
    bool delivering_ = false;
};

} // namespace zan::flux
