#pragma once

#include "qml/composer_app.hpp"
#include "model/app/settings.hpp"
#include "model/document/document_io.hpp"
#include "model/editor/editor.hpp"
#include "tests/audio/rtaudio/jack_server.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/qml/scene_item.hpp"
#include "tests/qml/support/qml_fixture.hpp"
#include "tests/qml/support/random_form_document.hpp"
#include "tests/support/wait_limit.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <QAbstractItemModel>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>
#include <sndfile.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The windows' file commands as a person reaches them: menus and dialogs of
// Composer/Main.qml and Player/Main.qml over the real roots, in temporary
// folders. A file dialog hands its choice to its `fileChosen`, which the test
// calls as the dialog would.
namespace zan::qml {

namespace fs = std::filesystem;

inline QString const window_files_interface = QStringLiteral(ZAN_TEST_DATA "/../../resources/qml");

inline QUrl window_files_url(fs::path const& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path.string()));
}

// The shared two-part document with a random form (so two seeds draw
// different sequences), one track and the tone at the start of each part.
inline model::document_t window_files_document(fs::path const& tone)
{
    auto const track = model::track_id{ util::uuid{ { 0xa2, 1 } } };
    auto const audio = model::audio_file_id{ util::uuid{ { 0xa3, 1 } } };
    auto d = test::random_form_document(0xa1, [&](model::section& s, std::uint64_t n) {
        auto r = model::region{};
        r.id = model::region_id{ util::uuid{ { 0xa5, n } } };
        r.audio_id = audio;
        r.duration_raw = 1.0;
        s.regions = s.regions.set(track, model::lane{ r });
    });
    auto& a = d.arrangement;
    a.meta.artist_name = "Artist";
    a.meta.track_title = "Title";
    a.tracks = a.tracks.insert(model::track{ .id = track, .name = "tone" });
    a.track_order = a.track_order.push_back(track);
    a.audio_files = a.audio_files.set(audio, model::local_file_path{ tone.string() });
    d.editor = model::reset_editor(model::editor{}, a);
    return d;
}

inline unsigned short window_files_free_port()
{
    boost::asio::io_context io;
    boost::asio::ip::udp::socket s{ io, { boost::asio::ip::make_address("127.0.0.1"), 0 } };
    return s.local_endpoint().port();
}

// A click at the middle of `item`, as a person gives it.
inline void window_files_click(QQuickWindow* window, QQuickItem* item)
{
    ASSERT_NE(item, nullptr);
    auto const centre = item->mapToScene(QPointF{ item->width() / 2, item->height() / 2 }).toPoint();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre);
}

// A job's row above the status bar, as shown.
struct window_files_row
{
    std::string text;
    double factor = 0.0;
    QQuickItem* cancel = nullptr;
};

// One window of the interface over its real root, made from its Main.qml by
// a QML engine whose `Qt.quit()` is only counted. Settings keep the remote
// control off the default port and the audio at the test server's rate.
class window_files : public testing::Test
{
  protected:
    window_files()
      : previous_logger_{ spdlog::default_logger() }
    {
        zan::test::use_no_jack_server();
        ComposerApp::set_command_line([] { return QStringList{ QStringLiteral("zan") }; });
        // Each composer of a test draws its own session: one that drew the
        // previous one's id would take it for its own last session.
        ComposerApp::set_seed_source(
          [next = std::make_shared<std::uint32_t>(1234u)] { return (*next)++; });
        fs::create_directories(work());
        zan::test::write_sound(tone().string(), zan::test::tone(48000, 2, 48000), 2, 48000,
                               SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        model::save_document(song().string(), window_files_document(tone()), {},
                             model::document_location_none{});
        settings.osc.recv_port = window_files_free_port();
        settings.audio.sample_rate = 48000;
        settings.audio.buffer_size = 256;
        engine.engine.addImportPath(window_files_interface);
        QObject::connect(&engine.engine, &QQmlEngine::quit, [this] { on_quit(); });
    }
    ~window_files() override
    {
        window.reset();
        ComposerApp::set_command_line({});
        ComposerApp::set_seed_source({});
        spdlog::set_default_logger(previous_logger_);
    }

    fs::path work() const { return xdg.root / "work"; }
    fs::path tone() const { return xdg.root / "tone.wav"; }
    fs::path song() const { return xdg.root / "song.zancomposer"; }

    void write_settings()
    {
        fs::create_directories(xdg.config());
        model::save_json(model::settings_file_path({ xdg.config().string(), xdg.data().string() }), settings);
    }
    // Loads "Zan/<file>", shown on the offscreen screen.
    QObject* open_window(QString const& file)
    {
        write_settings();
        QQmlComponent component{ &engine.engine, QUrl::fromLocalFile(window_files_interface + "/Zan/" + file) };
        EXPECT_FALSE(component.isError()) << component.errorString().toStdString();
        window.reset();
        window.reset(component.create());
        EXPECT_TRUE(window);
        if (auto* quick = qobject_cast<QQuickWindow*>(window.get())) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(quick, zan::test::qt_wait_limit));
        }
        return window.get();
    }
    ComposerApp& composer()
    {
        open_window(QStringLiteral("Composer/Main.qml"));
        auto* app = window->findChild<ComposerApp*>(QStringLiteral("composerApp"));
        EXPECT_TRUE(app && app->started());
        return *app;
    }

    QObject* find(char const* name)
    {
        auto* found = window->findChild<QObject*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // What the dialog does once a person has picked a file there.
    void choose(char const* dialog, fs::path const& target)
    {
        EXPECT_TRUE(QMetaObject::invokeMethod(find(dialog), "fileChosen",
                                              Q_ARG(QVariant, QVariant{ window_files_url(target) })))
          << dialog;
    }
    void trigger(char const* action) { EXPECT_TRUE(QMetaObject::invokeMethod(find(action), "trigger")) << action; }
    void click(QQuickItem* item) { window_files_click(qobject_cast<QQuickWindow*>(window.get()), item); }
    // Shows a side panel as a person does, with a click on its tab: a panel
    // is made when its tab first shows.
    void show_tab(char const* tab)
    {
        auto* quick = qobject_cast<QQuickWindow*>(window.get());
        click(test::scene_item(quick->contentItem(), QString::fromLatin1(tab)));
    }

    std::string title() { return window->property("title").toString().toStdString(); }
    // What the status row shows of the newest log line, and the whole line.
    std::string status_line() { return find("lastLogLine")->property("text").toString().toStdString(); }
    std::string newest_log_line() { return find("statusRow")->property("lastLine").toString().toStdString(); }
    std::vector<window_files_row> rows()
    {
        std::vector<window_files_row> out;
        auto* rows = qobject_cast<QQuickItem*>(find("progressRows"));
        QRegularExpression const row_name{ QStringLiteral("^progressRow\\d+$") };
        for (auto* item : rows->childItems()) {
            if (!row_name.match(item->objectName()).hasMatch() || !item->property("isProgress").toBool())
                continue;
            auto* cancel = test::scene_item(item, QStringLiteral("progressCancel"));
            out.push_back({ test::scene_item(item, QStringLiteral("progressText"))->property("text").toString().toStdString(),
                            test::scene_item(item, QStringLiteral("progressBar"))->property("value").toDouble(),
                            cancel && cancel->isVisible() ? cancel : nullptr });
        }
        return out;
    }
    // Runs the window until done() holds, noting every row it showed.
    bool run_until(std::function<bool()> const& done, std::chrono::milliseconds bound = std::chrono::minutes{ 3 })
    {
        return test::run_qt_until(
          [&] {
              for (auto const& r : rows())
                  seen.push_back(r);
              return done();
          },
          bound);
    }
    bool saw_row(std::string const& start, double factor = 0.0)
    {
        return std::any_of(seen.begin(), seen.end(), [&](window_files_row const& r) {
            return r.text.rfind(start, 0) == 0 && r.factor >= factor;
        });
    }

    std::string newest_entry(ComposerApp& app)
    {
        auto* history = qobject_cast<QAbstractItemModel*>(app.property("history").value<QObject*>());
        if (!history || history->rowCount() == 0)
            return {};
        return history->data(history->index(0, 0), history->roleNames().key("description")).toString().toStdString();
    }
    int track_count(QObject* app)
    {
        auto* arrangement = app->property("arrangement").value<QObject*>();
        auto* tracks = qobject_cast<QAbstractItemModel*>(arrangement->property("tracks").value<QObject*>());
        return tracks ? tracks->rowCount() : -1;
    }
    // Opens `file` in the composer through File > Open and waits for it.
    void open_file(ComposerApp& app, fs::path const& file)
    {
        QSignalSpy loaded{ &app, &ComposerApp::documentLoaded };
        trigger("openAction");
        auto* dialog = find("openDialog");
        ASSERT_TRUE(run_until([&] { return dialog->property("visible").toBool(); }));
        choose("openDialog", file);
        QMetaObject::invokeMethod(dialog, "close");
        ASSERT_TRUE(run_until([&] { return loaded.count() == 1 && app.filePath() == window_files_url(file); }));
    }
    // Opens the test's song in the composer and waits for it.
    void open_song(ComposerApp& app)
    {
        open_file(app, song());
        ASSERT_TRUE(run_until([&] { return track_count(&app) == 1; }));
    }
    // The visible button of the window's popups that reads `text`, as a
    // person finds it.
    QQuickItem* popup_button(QString const& text)
    {
        auto* quick = qobject_cast<QQuickWindow*>(window.get());
        std::function<QQuickItem*(QQuickItem*, bool)> search = [&](QQuickItem* in, bool in_popup) -> QQuickItem* {
            for (auto* child : in->childItems()) {
                if (!child->isVisible())
                    continue;
                auto const popup = in_popup || child->inherits("QQuickOverlay");
                if (popup && child->inherits("QQuickAbstractButton") && child->property("text").toString() == text &&
                    child->width() > 0)
                    return child;
                if (auto* found = search(child, popup))
                    return found;
            }
            return nullptr;
        };
        return search(quick->contentItem(), false);
    }
    // Clicks the popup button once it shows, as a person would.
    bool answer(QString const& text)
    {
        QQuickItem* button = nullptr;
        if (!run_until([&] { return (button = popup_button(text)) != nullptr; }))
            return false;
        // Past the popup's opening transition.
        run_until([] { return false; }, std::chrono::milliseconds{ 300 });
        button = popup_button(text);
        click(button);
        return true;
    }
    std::size_t tracks_in(fs::path const& file)
    {
        try {
            return model::load_document(file.string(), model::document_location_none{}).arrangement.tracks.size();
        } catch (std::exception const&) {
            return 0;
        }
    }
    void add_track(QObject* app)
    {
        auto* tracks = app->property("arrangement").value<QObject*>()->property("tracks").value<QObject*>();
        QMetaObject::invokeMethod(tracks, "add");
    }
    // The entry of File > Recent files that reads `name`.
    QQuickItem* recent_entry(QString const& name)
    {
        auto* menu = find("recentMenu");
        auto const count = menu->property("count").toInt();
        for (int i = 0; i < count; ++i) {
            QQuickItem* item = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
            if (item && item->property("text").toString() == name)
                return item;
        }
        return nullptr;
    }

    virtual void on_quit() { ++quits; }

    test::xdg_scratch xdg;
    test::qt_messages qt;
    model::settings settings;
    test::qml_engine engine;
    std::unique_ptr<QObject> window;
    std::vector<window_files_row> seen;
    int quits = 0;

  private:
    std::shared_ptr<spdlog::logger> previous_logger_;
};

} // namespace zan::qml
