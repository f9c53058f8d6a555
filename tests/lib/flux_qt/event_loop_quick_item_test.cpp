#include "lib/flux/commit.hpp"
#include "lib/flux/setter.hpp"
#include "lib/flux/state.hpp"
#include "lib/flux/store.hpp"
#include "lib/flux_qt/bound_property.hpp"
#include "lib/flux_qt/event_loop_quick_item.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/offscreen_platform.hpp"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace zan::flux {
namespace {

// Runs the GUI thread's event loop until done() holds or 10 s passed.
template<typename Done>
bool run_until(Done done)
{
    QTimer wake;
    wake.start(5);
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 10000)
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
// the store's step.
class counting_root : public event_loop_quick_item
{
  public:
    using event_loop_quick_item::event_loop_quick_item;

    void step() override
    {
        ++steps;
        event_loop_quick_item::step();
        s.step();
    }

    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override
    {
        ++paints;
        return event_loop_quick_item::updatePaintNode(node, data);
    }

    int steps = 0;
    std::atomic<int> paints{ 0 };
    std::thread::id reduced_on;
    store<action, int> s{ 0,
                          [this](int m, action a) {
                              reduced_on = std::this_thread::get_id();
                              return reduce(m, a);
                          },
                          *this };
};

class flux_qt : public ::testing::Test
{};

TEST(flux_qt, item_in_a_window_steps_once_per_frame)
{
    QQuickWindow window;
    window.resize(64, 64);
    // A timer that never fires: every step here comes from a frame.
    counting_root root{ nullptr, std::chrono::hours{ 1 } };
    root.setFlag(QQuickItem::ItemHasContents);
    root.setSize({ 8, 8 });
    root.setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(run_until([&] { return root.steps >= 5; }))
      << root.steps << " steps, " << root.paints << " paints";
    EXPECT_LE(root.steps, root.paints.load()) << "each step follows a paint-node update";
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
    ASSERT_TRUE(run_until([&] { return root.steps >= 3; }));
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
    ASSERT_TRUE(run_until([&] { return answered && task_thread != std::thread::id{}; }));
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
