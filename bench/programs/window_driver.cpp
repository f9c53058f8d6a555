// Preloaded into a program beside the frame counter by the process
// benchmarks that work a window from inside, as a person at it would: the
// wheel over an item, a click, an edit and its undo. ZAN_DRIVE says what,
// as words:
//   start                  the frame after the composer's document came in
//   wheel <item> <mods>    the wheel turned over the item named so, once per
//                          frame presented, until the view moved 300 times;
//                          mods: none, shift or control
//   edit                   100 undos each of an edit made just before, then
//                          500 edits, each from its call to the frame that
//                          shows it, then the frames drawn over 5 s after
//   play                   the window left alone for 10 s, then Play clicked
//                          and its button seen saying so; reports when the
//                          idle span began (idle_from_ns) and when playing
//                          began (playing_ns)
//   probe <seconds>        the event loop probed for that long: a timer due
//                          every millisecond, the longest gap between its
//                          ticks (probe_max_ms) and their count
//                          (probe_ticks); reports when it began (probing_ns)
// Figures go to the file ZAN_DRIVE_REPORT, one "name value" line each and
// "done 1" last; times are nanoseconds of the monotonic clock, which the
// benchmark shares. Nothing happens without ZAN_DRIVE.
#include "tests/qml/scene_item.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using drive_clock = std::chrono::steady_clock;

long long drive_now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
             drive_clock::now().time_since_epoch())
      .count();
}

constexpr int wheel_moves = 300;
constexpr int wheel_turns_each_way = 10;
constexpr int edits = 500;
constexpr int undos = 100;
constexpr int idle_after_edits_ms = 5000;
constexpr int idle_before_play_ms = 10000;
constexpr long long ms = 1000000;

// Resident memory of this process in bytes.
double drive_resident_bytes()
{
    std::ifstream in{ "/proc/self/status" };
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return 1024.0 * std::stod(line.substr(6));
    return 0.0;
}

// Whether a signal came since it was lowered, for a signal of a class this
// library does not know: the signal starts a timer that never runs out.
class signal_flag
{
  public:
    signal_flag()
    {
        timer_.setSingleShot(true);
        timer_.setInterval(std::numeric_limits<int>::max());
    }
    void follow(QObject* sender, char const* signal)
    {
        QObject::connect(sender, signal, &timer_, SLOT(start()));
    }
    bool raised() const { return timer_.isActive(); }
    void raise() { timer_.start(); }
    void lower() { timer_.stop(); }

  private:
    QTimer timer_;
};

class window_driver
{
  public:
    explicit window_driver(QStringList words)
      : words_{ std::move(words) }
      , report_{ qEnvironmentVariable("ZAN_DRIVE_REPORT").toStdString() }
    {
        poll_.setInterval(10);
        QObject::connect(&poll_, &QTimer::timeout, [this] { attach(); });
        poll_.start();
        // Without a frame a turn or an edit changed nothing: go on (the other
        // way, for a view at its edge) rather than wait for ever.
        watchdog_.setSingleShot(true);
        watchdog_.setInterval(1000);
    }

  private:
    void put(char const* name, double value)
    {
        report_ << name << ' ' << std::fixed << value << '\n';
        report_.flush();
    }
    void done()
    {
        put("done", 1);
        on_frame_ = nullptr;
        poll_.stop();
        watchdog_.stop();
    }
    void later(std::function<void()> fn)
    {
        QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
    }
    // Runs `fn` once no frame came for `quiet`, or after `bound` in a window
    // that keeps drawing.
    void after_quiet(long long quiet, std::function<void()> fn, long long bound = 60000 * ms)
    {
        auto const since = drive_now();
        auto* timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [this, timer, since, quiet, bound, fn] {
            auto const now = drive_now();
            if ((now - std::max(last_frame_, since) < quiet) && now - since < bound)
                return;
            timer->deleteLater();
            timer->stop();
            fn();
        });
        timer->start();
    }

    // Waits for the window, then for what start-up shows.
    void attach()
    {
        if (!window_) {
            if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
                poll_.stop();
                return;
            }
            for (auto* w : QGuiApplication::topLevelWindows())
                if (auto* quick = qobject_cast<QQuickWindow*>(w); quick && quick->isVisible())
                    window_ = quick;
            if (!window_)
                return;
            QObject::connect(
              window_,
              &QQuickWindow::frameSwapped,
              window_,
              [this] { frame(); },
              Qt::DirectConnection);
            app_ = window_->findChild<QObject*>(QStringLiteral("composerApp"));
            expect_document_ = app_ && QCoreApplication::arguments().size() > 1;
            if (expect_document_)
                loaded_.follow(app_, SIGNAL(documentLoaded()));
        }
        if (!expect_document_ || loaded_.raised()) {
            poll_.stop();
            start();
        }
    }

    void frame()
    {
        ++frames_;
        last_frame_ = drive_now();
        if (loaded_.raised() && !full_frame_put_) {
            full_frame_put_ = true;
            put("full_frame_ns", static_cast<double>(last_frame_));
        }
        // A copy: the step may replace itself.
        if (auto const step = on_frame_)
            step();
    }

    void start()
    {
        auto const what = words_.value(0);
        if (what == QStringLiteral("start")) {
            // The full frame is put as it is presented.
            if (expect_document_ && !full_frame_put_)
                on_frame_ = [this] { done(); };
            else
                done();
            return;
        }
        // Start-up settles before the measuring starts.
        after_quiet(1000 * ms, [this, what] {
            if (what == QStringLiteral("wheel"))
                wheel();
            else if (what == QStringLiteral("edit"))
                edit();
            else if (what == QStringLiteral("play"))
                play();
            else if (what == QStringLiteral("probe"))
                probe();
            else
                done();
        });
    }

    // --- wheel

    void wheel()
    {
        auto* item = zan::qml::test::scene_item(window_->contentItem(), words_.value(1));
        if (!item) {
            put("error_no_item", 1);
            done();
            return;
        }
        auto const mods = words_.value(2);
        modifiers_ = mods == QStringLiteral("shift")     ? Qt::ShiftModifier
                     : mods == QStringLiteral("control") ? Qt::ControlModifier
                                                         : Qt::NoModifier;
        at_ = item->mapToScene(QPointF{ item->width() / 2, item->height() / 2 });
        QObject::connect(&watchdog_, &QTimer::timeout, [this] {
            direction_ = -direction_;
            turn();
        });
        on_frame_ = [this] {
            intervals_.push_back(static_cast<double>(last_frame_ - previous_) / ms);
            previous_ = last_frame_;
            if (static_cast<int>(intervals_.size()) >= wheel_moves) {
                put_spread("frame", intervals_);
                done();
                return;
            }
            later([this] { turn(); });
        };
        previous_ = drive_now();
        turn();
    }
    void turn()
    {
        if (turns_ > 0 && turns_ % wheel_turns_each_way == 0)
            direction_ = -direction_;
        ++turns_;
        QWheelEvent e{ at_,
                       window_->mapToGlobal(at_),
                       QPoint{},
                       QPoint{ 0, 120 * direction_ },
                       Qt::NoButton,
                       modifiers_,
                       Qt::NoScrollPhase,
                       false };
        // A list's wheel handling reads its speed from the events' times.
        e.setTimestamp(static_cast<quint64>(drive_now() / ms));
        QCoreApplication::sendEvent(window_, &e);
        watchdog_.start();
    }

    // --- edits

    void edit()
    {
        if (app_) {
            auto* arrangement = app_->property("arrangement").value<QObject*>();
            auto* history = app_->property("history").value<QObject*>();
            // A region of the first lane, selected by a click on its body.
            auto* lane =
              zan::qml::test::scene_item(window_->contentItem(), QStringLiteral("lanes0"));
            if (!arrangement || !history || !lane) {
                put("error_no_lanes", 1);
                done();
                return;
            }
            click(lane->mapToScene(QPointF{ 100.0, 0.75 * lane->height() }));
            change_ = [arrangement] {
                QMetaObject::invokeMethod(arrangement, "toggleRegionMuteSelection");
            };
            undo_ = [history] { QMetaObject::invokeMethod(history, "undo"); };
        } else {
            // The bare window: a check box turned, Qt's own turnaround.
            auto* box = zan::qml::test::scene_item(window_->contentItem(), QStringLiteral("loop"));
            if (!box) {
                put("error_no_box", 1);
                done();
                return;
            }
            change_ = [box] { box->setProperty("checked", !box->property("checked").toBool()); };
            undo_ = change_;
        }
        // Each undo takes back the one edit made just before it; the first
        // of those edits comes more than a second after the click's change,
        // as edits within a second share one undo entry.
        after_quiet(1100 * ms, [this] {
            timed_calls(
              2 * undos,
              [this](int i) {
                  (i % 2 == 0 ? change_ : undo_)();
                  return i % 2;
              },
              [this] {
                  put_spread("undo", latencies_[1]);
                  after_quiet(300 * ms, [this] {
                      put("resident_before_edits", drive_resident_bytes());
                      timed_calls(
                        edits,
                        [this](int) {
                            change_();
                            return 0;
                        },
                        [this] {
                            put_spread("edit", latencies_[0]);
                            after_quiet(300 * ms, [this] {
                                put("resident_after_edits", drive_resident_bytes());
                                put("edits", edits);
                                // Nothing changes any more: a frame now is drawn
                                // for nothing.
                                auto const before = frames_;
                                QTimer::singleShot(idle_after_edits_ms, [this, before] {
                                    put("frames_after_edits",
                                        static_cast<double>(frames_ - before));
                                    done();
                                });
                            });
                        });
                  });
              });
        });
    }
    // --- playing

    void play()
    {
        put("idle_from_ns", static_cast<double>(drive_now()));
        QTimer::singleShot(idle_before_play_ms, [this] {
            QPointer<QQuickItem> button =
              zan::qml::test::scene_item(window_->contentItem(), QStringLiteral("playButton"));
            if (!button) {
                put("error_no_play_button", 1);
                done();
                return;
            }
            click(button->mapToScene(QPointF{ button->width() / 2, button->height() / 2 }));
            auto const clicked = drive_now();
            auto* check = new QTimer;
            check->setInterval(10);
            QObject::connect(check, &QTimer::timeout, [this, check, button, clicked] {
                auto const playing =
                  button && button->property("text").toString() == QStringLiteral("Playing");
                if (!playing && drive_now() - clicked < 30000 * ms)
                    return;
                check->stop();
                check->deleteLater();
                put(playing ? "playing_ns" : "error_not_playing",
                    playing ? static_cast<double>(drive_now()) : 1.0);
                done();
            });
            check->start();
        });
    }

    // --- probing

    // Whatever the window does in its own thread (a flood of log lines, a
    // document coming in) delays the timer's ticks: the longest gap is the
    // longest the window could not answer a person.
    void probe()
    {
        auto const span = static_cast<long long>(words_.value(1).toDouble() * 1000.0) * ms;
        auto const began = drive_now();
        put("probing_ns", static_cast<double>(began));
        auto* ticks = new QTimer;
        ticks->setTimerType(Qt::PreciseTimer);
        ticks->setInterval(1);
        auto last = std::make_shared<long long>(began);
        auto longest = std::make_shared<long long>(0);
        auto count = std::make_shared<long long>(0);
        QObject::connect(ticks, &QTimer::timeout, [this, ticks, span, began, last, longest, count] {
            auto const now = drive_now();
            *longest = std::max(*longest, now - *last);
            *last = now;
            ++*count;
            if (now - began < span)
                return;
            ticks->stop();
            ticks->deleteLater();
            put("probe_max_ms", static_cast<double>(*longest) / ms);
            put("probe_ticks", static_cast<double>(*count));
            done();
        });
        ticks->start();
    }

    void click(QPointF at)
    {
        for (auto type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
            QMouseEvent e{ type,
                           at,
                           window_->mapToGlobal(at),
                           Qt::LeftButton,
                           type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                           Qt::NoModifier };
            QCoreApplication::sendEvent(window_, &e);
        }
    }
    // `n` calls one after the other, each timed from the call to the first
    // frame presented after it (nothing else draws while the window waits
    // for it), then a pause as a person's. `call` makes the i-th call and
    // says which of the two lists its time goes to.
    void timed_calls(int n, std::function<int(int)> call, std::function<void()> then)
    {
        latencies_[0].clear();
        latencies_[1].clear();
        auto next = std::make_shared<std::function<void()>>();
        auto made = std::make_shared<int>(0);
        *next = [this, n, call, then, next, made] {
            if (*made >= n) {
                on_frame_ = nullptr;
                then();
                return;
            }
            // A call that changed nothing would be waited for in vain.
            QObject::disconnect(stalled_);
            stalled_ = QObject::connect(&watchdog_, &QTimer::timeout, [this, made] {
                put("error_no_frame_after_call", *made);
                done();
            });
            watchdog_.start(10000);
            auto const called = drive_now();
            auto const list = call((*made)++);
            on_frame_ = [this, called, list, next] {
                latencies_[list].push_back(static_cast<double>(last_frame_ - called) / ms);
                watchdog_.stop();
                on_frame_ = nullptr;
                after_quiet(50 * ms, *next, 1000 * ms);
            };
        };
        (*next)();
    }

    void put_spread(std::string const& name, std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        auto const at = [&](double share) {
            auto const i =
              static_cast<std::size_t>(std::ceil(share * static_cast<double>(v.size()))) - 1;
            return v[std::min(i, v.size() - 1)];
        };
        put((name + "_median_ms").c_str(), at(0.5));
        put((name + "_p95_ms").c_str(), at(0.95));
        put((name + "_max_ms").c_str(), v.back());
    }

    QStringList words_;
    std::ofstream report_;
    QTimer poll_;
    QTimer watchdog_;
    QPointer<QQuickWindow> window_;
    QPointer<QObject> app_;
    signal_flag loaded_;
    bool expect_document_ = false;
    bool full_frame_put_ = false;
    long long last_frame_ = 0;
    long long frames_ = 0;
    std::function<void()> on_frame_;
    // wheel
    QPointF at_;
    Qt::KeyboardModifiers modifiers_;
    int direction_ = -1;
    int turns_ = 0;
    long long previous_ = 0;
    std::vector<double> intervals_;
    // edits
    std::function<void()> change_;
    std::function<void()> undo_;
    QMetaObject::Connection stalled_;
    std::vector<double> latencies_[2];
};

void start_window_driver()
{
    auto const words = qEnvironmentVariable("ZAN_DRIVE").split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return;
    // Called within the application object's constructor, before its GUI
    // part and its event dispatcher exist: the driver starts once the loop
    // runs, and lives as long as the process.
    QMetaObject::invokeMethod(
      QCoreApplication::instance(), [words] { new window_driver{ words }; }, Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(start_window_driver)
