#include "lib/flux/commit.hpp"
#include "lib/flux/setter.hpp"
#include "lib/flux/state.hpp"
#include "lib/flux/store.hpp"
#include "lib/flux_qt/bound_property.hpp"
#include "lib/flux_qt/event_loop_quick_item.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/offscreen_platform.hpp"
#include "tests/support/wait_limit.hpp"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace zan::flux {
namespace {

// Runs the GUI thread's event loop until done() holds; false after a bound
// that only a hang reaches, however loaded the machine.
template<typename Done>
bool run_until(Done done)
{
    QTimer wake;
    wake.start(5);
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > test::qt_wait_limit)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

struct set_value
{
    int value;
};
struct add
{
    int amount;
};
using action = std::variant<set_value, add>;

int reduce(int model, action a)
{
    if (auto* s = std::get_if<set_value>(&a))
        return s->value;
    return model + std::get<add>(a).amount;
}

// A root as applications make them: its step runs the queued closures, then
// the store's step; `during_step` runs in between, as the roots' own work.
class counting_root : public event_loop_quick_item
{
  public:
    using event_loop_quick_item::event_loop_quick_item;

    void step() override
    {
        ++steps;
        event_loop_quick_item::step();
        if (during_step)
            during_step();
        s.step();
    }

    int steps = 0;
    std::function<void()> during_step;
    std::thread::id reduced_on;
    store<action, int> s{ 0,
                          [this](int m, action a) {
                              reduced_on = std::this_thread::get_id();
                              return reduce(m, a);
                          },
                          *this };
};

// A visible item showing the store's value: it repaints when the value
// changes and notes the value each of its paint-node updates saw.
class shown_value : public QQuickItem
{
  public:
    explicit shown_value(reader<int> source)
      : source_{ std::move(source) }
    {
        setFlag(ItemHasContents);
        setSize({ 16, 16 });
        source_.watch([this](int) { update(); });
    }

    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData*) override
    {
        painted.push_back(source_.get());
        return node;
    }

    std::vector<int> painted;

  private:
    reader<int> source_;
};

// A window holding a root whose timer never fires, so that every step here
// comes from a frame or from posted work, and an item showing its store.
struct framed_root
{
    framed_root()
    {
        window.resize(64, 64);
        root.setParentItem(window.contentItem());
        shown.setParentItem(window.contentItem());
        QObject::connect(&window, &QQuickWindow::afterRendering, &window, [this] { ++frames; });
        window.show();
    }

    // Runs the event loop for a while with nothing else happening.
    void idle(int milliseconds)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < milliseconds)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    QQuickWindow window;
    counting_root root{ nullptr, std::chrono::hours{ 1 } };
    shown_value shown{ root.s };
    int frames = 0;
};

TEST(flux_qt, after_input_the_item_steps_before_the_frame_which_shows_what_it_committed)
{
    framed_root f;
    ASSERT_TRUE(run_until([&] { return f.frames >= 1; })) << "the window never rendered";
    f.idle(200);
    // As a key's handler does: the action is only queued in the store, and
    // the key's own visual change asks for the frame.
    QKeyEvent key{ QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a") };
    QCoreApplication::sendEvent(&f.window, &key);
    f.root.s.dispatch(set_value{ 7 });
    auto const frames = f.frames;
    f.window.update();
    ASSERT_TRUE(run_until([&] { return f.frames > frames; })) << "no frame after the key";
    EXPECT_EQ(f.root.s.get(), 7);
    ASSERT_FALSE(f.shown.painted.empty());
    EXPECT_EQ(f.shown.painted.back(), 7) << "the step ran before the frame's sync";
}

TEST(flux_qt, item_in_an_idle_window_asks_for_no_frame_and_posted_work_still_runs)
{
    framed_root f;
    ASSERT_TRUE(run_until([&] { return f.frames >= 1; })) << "the window never rendered";
    f.idle(200);
    auto const frames = f.frames;
    auto const steps = f.root.steps;
    f.idle(500);
    EXPECT_EQ(f.frames, frames) << "frames drawn with nothing changing";
    EXPECT_EQ(f.root.steps, steps) << "steps with no frame, no work and no timer";

    // Work posted from another thread steps without a frame when it changes
    // nothing shown.
    std::atomic<bool> ran{ false };
    std::thread worker{ [&] { f.root.post([&] { ran = true; }); } };
    worker.join();
    ASSERT_TRUE(run_until([&] { return ran.load(); })) << "the posted work never ran";
    EXPECT_GT(f.root.steps, steps);
    f.idle(200);
    EXPECT_EQ(f.frames, frames);

    // Posted work that changes what is shown gets it drawn.
    f.root.post([&] { f.root.s.dispatch(set_value{ 3 }); });
    ASSERT_TRUE(run_until([&] { return !f.shown.painted.empty() && f.shown.painted.back() == 3; }))
      << f.shown.painted.size() << " paints";
    EXPECT_GT(f.frames, frames);
}

TEST(flux_qt, a_dispatch_on_the_gui_thread_that_no_input_or_frame_follows_is_reduced_and_shown)
{
    framed_root f;
    ASSERT_TRUE(run_until([&] { return f.frames >= 1; })) << "the window never rendered";
    f.idle(200);
    // As a slot called from outside the window does: nothing else happens,
    // and the root's timer never fires.
    auto const frames = f.frames;
    f.root.s.dispatch(set_value{ 9 });
    ASSERT_TRUE(run_until([&] { return !f.shown.painted.empty() && f.shown.painted.back() == 9; }))
      << "the action waited for a step that never came";
    EXPECT_EQ(f.root.s.get(), 9);
    EXPECT_GT(f.frames, frames);
}

TEST(flux_qt,
     while_steps_change_what_is_shown_frames_and_steps_follow_each_other_and_stop_with_the_changes)
{
    framed_root f;
    ASSERT_TRUE(run_until([&] { return f.frames >= 1; })) << "the window never rendered";
    f.idle(200);
    // As playback moves a playhead at each step, up to a value.
    f.root.during_step = [&] {
        if (f.root.s.get() < 10)
            f.root.s.dispatch(add{ 1 });
    };
    auto const frames = f.frames;
    auto const steps = f.root.steps;
    f.root.post([] {});
    ASSERT_TRUE(
      run_until([&] { return f.shown.painted.size() >= 10 && f.shown.painted.back() == 10; }))
      << "stopped at " << f.root.s.get() << " after " << f.frames - frames << " frames";
    f.idle(200);
    EXPECT_EQ(f.root.s.get(), 10);
    // The posted step, then one after each frame.
    EXPECT_LE(f.root.steps - steps, f.frames - frames + 1);
    auto const frames_at_rest = f.frames;
    auto const steps_at_rest = f.root.steps;
    f.idle(300);
    EXPECT_EQ(f.frames, frames_at_rest) << "frames go on after the last change";
    EXPECT_EQ(f.root.steps, steps_at_rest);
}

// Where nothing waits for the display (the offscreen platform, as Xvfb with
// the software adaptation), a window draws a few milliseconds after each
// change: playback drew three frames a refresh. The steps after frames, and
// so the frames that show what they change, come at most a refresh apart.
TEST(flux_qt, while_steps_change_what_is_shown_frames_come_at_most_once_a_refresh)
{
    framed_root f;
    ASSERT_TRUE(run_until([&] { return f.frames >= 1; })) << "the window never rendered";
    f.idle(200);
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> drawn;
    QObject::connect(&f.window, &QQuickWindow::afterRendering, &f.window, [&] {
        drawn.push_back(clock.nsecsElapsed());
    });
    // As playback moves a playhead at each step, without end.
    f.root.during_step = [&] { f.root.s.dispatch(add{ 1 }); };
    auto const painted = f.shown.painted.size();
    f.root.post([] {});
    constexpr int count = 32;
    ASSERT_TRUE(run_until([&] { return drawn.size() >= count; }))
      << "frames stopped after " << drawn.size();
    f.root.during_step = nullptr;
    auto const interval =
      event_loop_quick_item::refresh_interval(f.window.screen()->refreshRate()).count();
    // The posted step drew the first frame, and the step after it, the first
    // after a pause, went at once; from the second frame on they come a
    // refresh apart on average (within a tenth: a frame now and then follows
    // a step that is not held, as one that posted work asks for).
    auto const span = drawn[count - 1] - drawn[1];
    EXPECT_GE(span, (count - 2) * interval * 9 / 10)
      << count - 1 << " frames in " << span / 1e6 << " ms, at a refresh of " << interval / 1e6
      << " ms";
    EXPECT_LE(f.shown.painted.size() - painted, drawn.size() + 1);
}

TEST(flux_qt, the_refresh_interval_of_an_unknown_or_unreasonable_rate_is_sixty_hertz)
{
    using std::chrono::nanoseconds;
    EXPECT_EQ(event_loop_quick_item::refresh_interval(60.0), nanoseconds{ 16'666'667 });
    EXPECT_EQ(event_loop_quick_item::refresh_interval(144.0), nanoseconds{ 6'944'444 });
    for (double odd : { 0.0, -1.0, 5.0, 1e6, std::nan("") })
        EXPECT_EQ(event_loop_quick_item::refresh_interval(odd), nanoseconds{ 16'666'667 }) << odd;
}

TEST(flux_qt, a_window_being_built_shows_its_first_frame_before_the_work_that_arrived_meanwhile)
{
    // As at start-up: the root enters the window while the interface is
    // built, and a worker's result (a document read from disk) arrives before
    // the window shows.
    QQuickWindow window;
    window.resize(64, 64);
    // However slowly this machine draws the frame, the wait does not end first.
    counting_root root{ nullptr, std::chrono::hours{ 1 }, std::chrono::hours{ 1 } };
    shown_value shown{ root.s };
    root.setParentItem(window.contentItem());
    shown.setParentItem(window.contentItem());
    std::thread worker{ [&] { root.post([&] { root.s.dispatch(set_value{ 4 }); }); } };
    worker.join();
    // The rest of the interface takes a while to build.
    QElapsedTimer building;
    building.start();
    while (building.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    window.show();
    ASSERT_TRUE(run_until([&] { return !shown.painted.empty() && shown.painted.back() == 4; }))
      << shown.painted.size() << " paints";
    EXPECT_EQ(shown.painted.front(), 0) << "the first frame waited for the work";
}

TEST(flux_qt, work_for_a_window_that_never_shows_runs_once_the_wait_for_its_first_frame_ends)
{
    QQuickWindow window;
    counting_root root{ nullptr, std::chrono::hours{ 1 }, std::chrono::milliseconds{ 50 } };
    root.setParentItem(window.contentItem());
    bool ran = false;
    root.post([&] { ran = true; });
    ASSERT_TRUE(run_until([&] { return ran; })) << "the work waits for a frame that never comes";
    EXPECT_EQ(root.steps, 1);
}

TEST(flux_qt, item_with_nothing_rendering_steps_on_its_timer_and_runs_what_was_posted)
{
    test::log_capture log;
    counting_root root;
    std::vector<int> ran;
    root.post([&] { ran.push_back(1); });
    root.post([] { throw std::runtime_error{ "broken task" }; });
    root.post([&] {
        ran.push_back(2);
        root.post([&] { ran.push_back(3); });
    });
    EXPECT_TRUE(ran.empty()) << "posting only queues";
    ASSERT_TRUE(run_until([&] { return root.steps >= 3; }))
      << "fewer than three steps on the timer";
    EXPECT_EQ(ran, (std::vector<int>{ 1, 2, 3 }));
    EXPECT_TRUE(log.contains("error on event loop task: broken task"));
}

TEST(flux_qt, work_from_a_worker_thread_is_reduced_and_run_at_a_step_on_the_gui_thread)
{
    counting_root root;
    std::thread::id task_thread;
    std::atomic<bool> answered{ false };
    std::thread worker{ [&] {
        root.s.dispatch(add{ 5 }).then([&] { answered = true; });
        root.post([&] { task_thread = std::this_thread::get_id(); });
    } };
    worker.join();
    ASSERT_TRUE(run_until([&] { return answered && task_thread != std::thread::id{}; }))
      << "the worker's action or task never ran";
    EXPECT_EQ(root.s.get(), 5);
    EXPECT_EQ(root.reduced_on, std::this_thread::get_id());
    EXPECT_EQ(task_thread, std::this_thread::get_id());
}

TEST(flux_qt, producer_flooding_the_store_does_not_hold_up_its_steps)
{
    counting_root root{ nullptr, std::chrono::milliseconds{ 1 } };
    std::atomic<bool> stop{ false };
    std::atomic<int> posted{ 0 };
    auto ctx = root.s.get_context();
    std::thread producer{ [&] {
        while (!stop) {
            ctx.dispatch(add{ 1 });
            ++posted;
        }
    } };
    // Every step ends after what was queued at its start, so steps go on.
    const bool stepping = run_until([&] { return root.steps >= 20 && root.s.get() > 0; });
    stop = true;
    producer.join();
    ASSERT_TRUE(stepping);
    ASSERT_TRUE(run_until([&] { return root.s.get() == posted; }));
}

class owner : public QObject
{
    Q_OBJECT

  signals:
    void valueChanged(int value);
};

TEST(flux_qt, bound_property_signals_once_per_changed_commit_and_writes_through_its_cursor)
{
    manual_event_loop loop;
    store<action, int> s{ 0, reduce, loop };
    auto ctx = s.get_context();
    owner o;
    std::vector<int> signalled;
    QObject::connect(&o, &owner::valueChanged, [&](int v) { signalled.push_back(v); });
    bound_property<int> value{ "value",
                               write_through(reader<int>{ s },
                                             [ctx](int v) { ctx.dispatch(set_value{ v }); }),
                               &o,
                               &owner::valueChanged };
    EXPECT_TRUE(signalled.empty()) << "binding signals nothing";
    s.dispatch(add{ 2 });
    s.dispatch(add{ 1 });
    s.step();
    EXPECT_EQ(value.get(), 3);
    s.dispatch(add{ 0 });
    s.step();
    EXPECT_EQ(signalled, std::vector<int>{ 3 });

    value.set(7);
    EXPECT_EQ(value.get(), 7) << "a write-through cursor shows the write at once";
    EXPECT_EQ(signalled, (std::vector<int>{ 3, 7 }));
    s.step();
    EXPECT_EQ(s.get(), 7);
    EXPECT_EQ(signalled, (std::vector<int>{ 3, 7 }))
      << "the commit of the same value signals nothing";

    // Bound to another source, the signal follows it.
    auto other = make_state(40);
    value.bind(reader<int>(other));
    EXPECT_EQ(value.get(), 40);
    other.set(41);
    commit(other);
    EXPECT_EQ(signalled, (std::vector<int>{ 3, 7, 41 }));
}

} // namespace
} // namespace zan::flux

// The application object must outlive every test and go before Qt's own
// statics do, so it lives in main.
int main(int argc, char** argv)
{
    zan::test::use_offscreen_platform();
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app{ argc, argv };
    return RUN_ALL_TESTS();
}

#include "event_loop_quick_item_test.moc"
