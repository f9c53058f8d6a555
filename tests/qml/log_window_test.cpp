#include "qml/composer_app.hpp"
#include "qml/log.hpp"
#include "model/app/settings.hpp"
#include "tests/audio/rtaudio/jack_server.hpp"
#include "tests/qml/support/qml_fixture.hpp"
#include "tests/qml/scene_item.hpp"

#include <QAbstractItemModel>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The composer window with its Log panel open while a flood of lines comes
// in: the window keeps drawing frames, and the panel shows the newest line.
namespace zan::qml {
namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

QString const log_window_interface = QStringLiteral(ZAN_TEST_DATA "/../../resources/qml");

unsigned short log_window_free_port()
{
    boost::asio::io_context io;
    boost::asio::ip::udp::socket s{ io, { boost::asio::ip::make_address("127.0.0.1"), 0 } };
    return s.local_endpoint().port();
}

class log_window : public testing::Test
{
  protected:
    log_window()
      : previous_logger_{ spdlog::default_logger() }
    {
        zan::test::use_no_jack_server();
        ComposerApp::set_command_line([] { return QStringList{ QStringLiteral("zan") }; });
        ComposerApp::set_seed_source([] { return 1234u; });
        model::settings settings;
        settings.osc.recv_port = log_window_free_port();
        settings.audio.sample_rate = 48000;
        test::write_root_settings(xdg, settings);
        engine.engine.addImportPath(log_window_interface);
    }
    ~log_window() override
    {
        window.reset();
        ComposerApp::set_command_line({});
        ComposerApp::set_seed_source({});
        spdlog::set_default_logger(previous_logger_);
    }

    test::xdg_scratch xdg;
    test::qml_engine engine;
    std::unique_ptr<QObject> window;

  private:
    std::shared_ptr<spdlog::logger> previous_logger_;
};

TEST_F(log_window, a_flood_of_lines_leaves_the_window_drawing_and_shows_the_newest)
{
    QQmlComponent component{ &engine.engine,
                             QUrl::fromLocalFile(log_window_interface + "/Zan/Composer/Main.qml") };
    ASSERT_FALSE(component.isError()) << component.errorString().toStdString();
    window.reset(component.create());
    auto* quick = qobject_cast<QQuickWindow*>(window.get());
    ASSERT_NE(quick, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(quick, 60000));
    auto* app = window->findChild<ComposerApp*>(QStringLiteral("composerApp"));
    ASSERT_TRUE(app && app->started());

    // Open the Log panel as a person does, with a click on its tab.
    auto* tab = test::scene_item(quick->contentItem(), QStringLiteral("logTab"));
    auto* panel = window->findChild<QQuickItem*>(QStringLiteral("logPanel"));
    ASSERT_TRUE(tab && panel);
    QTest::mouseClick(quick, Qt::LeftButton, Qt::NoModifier,
                      tab->mapToScene(QPointF{ tab->width() / 2, tab->height() / 2 }).toPoint());
    ASSERT_TRUE(test::run_qt_until([&] { return panel->isVisible(); }))
      << "waited a minute for the Log panel to show";

    // Every frame asks for the next, so a gap between frames is a stall of
    // the GUI thread.
    std::vector<steady_clock::time_point> frames;
    QObject::connect(quick, &QQuickWindow::frameSwapped, quick, [&] {
        frames.push_back(steady_clock::now());
        quick->update();
    });
    quick->update();
    ASSERT_TRUE(test::run_qt_until([&] { return frames.size() >= 3; }))
      << "waited a minute for the window to draw";

    constexpr int flood = 5000;
    auto const flood_start = frames.size();
    std::thread sender{ [] {
        for (int n = 0; n < flood; ++n)
            spdlog::info("flood line {} {}", n, std::string(80, 'x'));
    } };
    sender.join();
    auto const last = QStringLiteral("flood line %1 ").arg(flood - 1);
    // The row of the last flood line is laid out inside the panel.
    auto const shows_last = [&] {
        auto* lines = app->log()->lines();
        int const rows = lines->rowCount();
        for (int r = rows - 1; r >= std::max(0, rows - 5); --r) {
            if (!lines->data(lines->index(r, 0), Qt::DisplayRole).toString().contains(last))
                continue;
            QQuickItem* item = nullptr;
            QMetaObject::invokeMethod(panel, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, r));
            if (!item || !item->isVisible() || !item->property("text").toString().contains(last))
                return false;
            auto const box = item->mapRectToItem(panel, QRectF{ 0, 0, item->width(), item->height() });
            return box.bottom() > 0 && box.top() < panel->height();
        }
        return false;
    };
    ASSERT_TRUE(test::run_qt_until(shows_last, std::chrono::minutes{ 5 }))
      << "waited five minutes for the panel to show the last of " << flood << " lines";
    auto const settled = frames.size() + 3;
    ASSERT_TRUE(test::run_qt_until([&] { return frames.size() >= settled; }));

    auto longest = steady_clock::duration::zero();
    for (auto k = flood_start; k < frames.size(); ++k)
        longest = std::max(longest, frames[k] - frames[k - 1]);
    auto const longest_ms = std::chrono::duration_cast<std::chrono::milliseconds>(longest).count();
    // A generous bound for a loaded machine: drawing all the lines at once
    // stalled the window for minutes.
    EXPECT_LT(longest_ms, 2000) << frames.size() - flood_start << " frames during the flood";
    std::cout << "log flood: " << frames.size() - flood_start << " frames, the longest gap " << longest_ms
              << " ms\n";
}

} // namespace
} // namespace zan::qml
