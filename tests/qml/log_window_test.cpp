#include "model/app/settings.hpp"
#include "qml/composer_app_object.hpp"
#include "tests/audio/rtaudio/jack_server.hpp"
#include "tests/qml/support/person.hpp"
#include "tests/qml/support/qml_fixture.hpp"

#include <QFont>
#include <QFontMetricsF>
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
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The composer window with its Log panel open while a flood of lines comes
// in: the panel lays out only the lines it shows, and shows the newest.
namespace zan::qml {
namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

QString const log_window_interface = QStringLiteral(ZAN_TEST_DATA "/../../resources/qml");

// The items under `item` (itself included) that lay out text, shown or not.
void text_items(QQuickItem* item, std::vector<QQuickItem*>& out)
{
    if (item->property("lineCount").isValid())
        out.push_back(item);
    for (auto* child : item->childItems())
        text_items(child, out);
}

// The lines of text laid out under `item`, each text counted in the lines it
// wraps to.
int laid_out_lines(QQuickItem* item)
{
    std::vector<QQuickItem*> texts;
    text_items(item, texts);
    int n = 0;
    for (auto const* t : texts)
        n += t->property("lineCount").toInt();
    return n;
}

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

TEST_F(log_window, a_flood_of_lines_lays_out_only_what_the_panel_shows_and_shows_the_newest)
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

    // Open the Log panel as a person does, with a click on its tab, or on
    // its entry in the list of the tabs without room in the row.
    // The panel is made when its tab first shows, not at start.
    EXPECT_EQ(window->findChild<QQuickItem*>(QStringLiteral("logPanel")), nullptr);
    test::person me{ quick };
    ASSERT_TRUE(me.tab(QStringLiteral("logTab")));
    QQuickItem* panel = nullptr;
    ASSERT_TRUE(test::run_qt_until([&] {
        panel = window->findChild<QQuickItem*>(QStringLiteral("logPanel"));
        return panel && panel->isVisible();
    }))
      << "waited three minutes for the Log panel to show";

    // Every frame asks for the next, and each notes how many lines of text the
    // panel holds laid out; the gaps between frames are only shown.
    std::vector<steady_clock::time_point> frames;
    int most_laid_out = 0;
    QObject::connect(quick, &QQuickWindow::frameSwapped, quick, [&] {
        frames.push_back(steady_clock::now());
        most_laid_out = std::max(most_laid_out, laid_out_lines(panel));
        quick->update();
    });
    quick->update();
    ASSERT_TRUE(test::run_qt_until([&] { return frames.size() >= 3; }))
      << "waited three minutes for the window to draw";

    constexpr int flood = 5000;
    auto const flood_start = frames.size();
    std::thread sender{ [] {
        for (int n = 0; n < flood; ++n)
            spdlog::info("flood line {} {}", n, std::string(80, 'x'));
    } };
    sender.join();
    auto const last = QStringLiteral("flood line %1 ").arg(flood - 1);
    // A shown text with the last flood line lies inside the panel.
    QQuickItem* last_text = nullptr;
    auto const shows_last = [&] {
        std::vector<QQuickItem*> texts;
        text_items(panel, texts);
        for (auto* t : texts) {
            if (!t->isVisible() || !t->property("text").toString().contains(last))
                continue;
            auto const box = t->mapRectToItem(panel, QRectF{ 0, 0, t->width(), t->height() });
            last_text = t;
            return box.bottom() > 0 && box.top() < panel->height();
        }
        return false;
    };
    ASSERT_TRUE(test::run_qt_until(shows_last, std::chrono::minutes{ 5 }))
      << "waited five minutes for the panel to show the last of " << flood << " lines";
    auto const settled = frames.size() + 3;
    ASSERT_TRUE(test::run_qt_until([&] { return frames.size() >= settled; }))
      << "waited three minutes for three frames after the last line showed";

    // Laying out every line stalled the window for minutes: the panel lays
    // out the lines that fill it and the list's cache above and below, twice
    // that at most for the rows cut at its edges.
    auto const line_height = QFontMetricsF{ last_text->property("font").value<QFont>() }.height();
    auto const cache = panel->property("cacheBuffer").toReal();
    auto const fit = 2 * static_cast<int>(std::ceil((panel->height() + 2 * cache) / line_height));
    EXPECT_LE(most_laid_out, fit) << "lines laid out at once in a panel " << panel->height()
                                  << " px high, of the " << flood << " sent";

    auto longest = steady_clock::duration::zero();
    for (auto k = flood_start; k < frames.size(); ++k)
        longest = std::max(longest, frames[k] - frames[k - 1]);
    auto const longest_ms = std::chrono::duration_cast<std::chrono::milliseconds>(longest).count();
    std::cout << "log flood: " << frames.size() - flood_start << " frames, the longest gap "
              << longest_ms << " ms, at most " << most_laid_out << " lines laid out (" << fit
              << " fit)\n";
}

} // namespace
} // namespace zan::qml
