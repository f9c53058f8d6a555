#pragma once

#include "model/app/settings.hpp"
#include "model/document/document_io.hpp"
#include "model/editor/editor.hpp"
#include "qml/composer_app_object.hpp"
#include "qml/messenger_object.hpp"
#include "tests/audio/rtaudio/jack_server.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/qml/scene_item.hpp"
#include "tests/qml/support/person.hpp"
#include "tests/qml/support/qml_fixture.hpp"
#include "tests/qml/support/random_form_document.hpp"
#include "tests/support/wait_limit.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <QAbstractItemModel>
#include <QDir>
#include <QPointer>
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
// folders. The menus, the dialogs' buttons and boxes are clicked where they
// are painted, and file names are typed into the file dialog's fields.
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
    a.audio_file_order = a.audio_file_order.push_back(audio);
    d.editor = model::reset_editor(model::editor{}, a);
    return d;
}

inline unsigned short window_files_free_port()
{
    boost::asio::io_context io;
    boost::asio::ip::udp::socket s{ io, { boost::asio::ip::make_address("127.0.0.1"), 0 } };
    return s.local_endpoint().port();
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
        zan::test::write_sound(tone().string(),
                               zan::test::tone(48000, 2, 48000),
                               2,
                               48000,
                               SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        model::save_document(
          song().string(), window_files_document(tone()), {}, model::document_location_none{});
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
        model::save_json(model::settings_file_path({ xdg.config().string(), xdg.data().string() }),
                         settings);
    }
    // Loads "Zan/<file>", shown on the offscreen screen and active: its
    // shortcuts take the keys.
    QObject* open_window(QString const& file)
    {
        write_settings();
        QQmlComponent component{ &engine.engine,
                                 QUrl::fromLocalFile(window_files_interface + "/Zan/" + file) };
        EXPECT_FALSE(component.isError()) << component.errorString().toStdString();
        window.reset();
        window.reset(component.create());
        EXPECT_TRUE(window);
        auto* quick = qobject_cast<QQuickWindow*>(window.get());
        me.use(quick);
        if (quick) {
            quick->requestActivate();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(quick, zan::test::qt_wait_limit));
            EXPECT_TRUE(QTest::qWaitForWindowActive(quick, zan::test::qt_wait_limit));
        }
        return window.get();
    }
    ComposerApp& composer()
    {
        open_window(QStringLiteral("Composer/Main.qml"));
        auto* app = window->findChild<ComposerApp*>(QStringLiteral("composerApp"));
        EXPECT_TRUE(app && app->started());
        if (app && watched_ != app->messenger()) {
            watched_ = app->messenger();
            // On a loaded machine a quick export's row can come and go
            // between two looks of run_until: each row is noted as it comes.
            QObject::connect(
              watched_, &Messenger::countChanged, window.get(), [this] { note_rows(); });
        }
        return *app;
    }

    QObject* find(char const* name)
    {
        auto* found = window->findChild<QObject*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QQuickItem* shown(char const* name)
    {
        return me.wait_for([&] { return me.shown_named(QString::fromLatin1(name)); }, name);
    }
    // A dialog is made as it first opens: one not made yet is not shown.
    bool dialog_shown(char const* name)
    {
        auto* dialog = window->findChild<QObject*>(QString::fromLatin1(name));
        return dialog && dialog->property("visible").toBool();
    }
    // File > `entry`, clicked where the menu paints it.
    void menu(QString const& entry)
    {
        EXPECT_TRUE(me.menu({ QStringLiteral("File"), entry })) << entry.toStdString();
    }
    void click(QQuickItem* item) { me.click(item); }
    void type_name(std::string const& text) { EXPECT_TRUE(me.type_file_name(text)); }
    void pick_file(fs::path const& file)
    {
        EXPECT_TRUE(me.pick_file(file.parent_path().string(),
                                 QString::fromStdString(file.filename().string())));
    }
    // Opens a file dialog of the composer as a person does: by its keys,
    // its menu entry, or the OK of the dialog that comes first (left as it
    // is), or the audio panel's buttons; waits until it shows.
    void open_dialog(std::string const& dialog)
    {
        if (dialog == "openDialog")
            me.key(Qt::Key_O, Qt::ControlModifier);
        else if (dialog == "saveAsDialog")
            me.key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        else if (dialog == "collectDialog")
            menu(QStringLiteral("Save and collect audio…"));
        else if (dialog == "exportFileDialog") {
            menu(QStringLiteral("Export bundle…"));
            EXPECT_TRUE(answer(QStringLiteral("OK")));
        } else if (dialog == "renderFileDialog") {
            menu(QStringLiteral("Render…"));
            EXPECT_TRUE(answer(QStringLiteral("OK")));
        } else if (dialog == "addAudioDialog") {
            show_tab("audioTab");
            click(shown("addAudioButton"));
        } else if (dialog == "relinkAudioDialog") {
            show_tab("audioTab");
            click(shown("relinkAudioButton"));
        }
        EXPECT_TRUE(run_until([&] { return dialog_shown(dialog.c_str()); }))
          << dialog << " did not open";
    }
    // Leaves the dialog on top through its Cancel button.
    void cancel_dialog(char const* dialog)
    {
        EXPECT_TRUE(answer(QStringLiteral("Cancel"))) << dialog;
        EXPECT_TRUE(run_until([&] { return !dialog_shown(dialog); })) << dialog << " stayed";
    }
    // Shows a side panel as a person does, with a click on its tab: a panel
    // is made when its tab first shows.
    void show_tab(char const* tab) { EXPECT_TRUE(me.tab(QString::fromLatin1(tab))) << tab; }

    std::string title() { return window->property("title").toString().toStdString(); }
    // What the status row shows of the newest log line, and the whole line.
    std::string status_line()
    {
        return find("lastLogLine")->property("text").toString().toStdString();
    }
    std::string newest_log_line()
    {
        return find("statusRow")->property("lastLine").toString().toStdString();
    }
    std::vector<window_files_row> rows()
    {
        std::vector<window_files_row> out;
        auto* rows = qobject_cast<QQuickItem*>(find("progressRows"));
        QRegularExpression const row_name{ QStringLiteral("^progressRow\\d+$") };
        for (auto* item : rows->childItems()) {
            if (!row_name.match(item->objectName()).hasMatch() ||
                !item->property("isProgress").toBool())
                continue;
            auto* cancel = test::scene_item(item, QStringLiteral("progressCancel"));
            out.push_back(
              { test::scene_item(item, QStringLiteral("progressText"))
                  ->property("text")
                  .toString()
                  .toStdString(),
                test::scene_item(item, QStringLiteral("progressBar"))->property("value").toDouble(),
                cancel && cancel->isVisible() ? cancel : nullptr });
        }
        return out;
    }
    // Runs the window until done() holds, noting every row it showed.
    bool run_until(std::function<bool()> const& done,
                   std::chrono::milliseconds bound = std::chrono::minutes{ 3 })
    {
        return test::run_qt_until(
          [&] {
              note_rows();
              return done();
          },
          bound);
    }
    void note_rows()
    {
        for (auto const& r : rows())
            seen.push_back(r);
    }
    bool saw_row(std::string const& start, double factor = 0.0)
    {
        return std::any_of(seen.begin(), seen.end(), [&](window_files_row const& r) {
            return r.text.rfind(start, 0) == 0 && r.factor >= factor;
        });
    }

    std::string newest_entry(ComposerApp& app)
    {
        auto* history =
          qobject_cast<QAbstractItemModel*>(app.property("history").value<QObject*>());
        if (!history || history->rowCount() == 0)
            return {};
        return history->data(history->index(0, 0), history->roleNames().key("description"))
          .toString()
          .toStdString();
    }
    int track_count(QObject* app)
    {
        auto* arrangement = app->property("arrangement").value<QObject*>();
        auto* tracks =
          qobject_cast<QAbstractItemModel*>(arrangement->property("tracks").value<QObject*>());
        return tracks ? tracks->rowCount() : -1;
    }
    // Opens `file` in the composer through File > Open and waits for it.
    void open_file(ComposerApp& app, fs::path const& file)
    {
        QSignalSpy loaded{ &app, &ComposerApp::documentLoaded };
        menu(QStringLiteral("Open…"));
        ASSERT_TRUE(run_until([&] { return dialog_shown("openDialog"); }));
        pick_file(file);
        ASSERT_TRUE(run_until(
          [&] { return loaded.count() == 1 && app.filePath() == window_files_url(file); }))
          << app.filePath().toString().toStdString();
    }
    // Opens the test's song in the composer and waits for it.
    void open_song(ComposerApp& app)
    {
        open_file(app, song());
        ASSERT_TRUE(run_until([&] { return track_count(&app) == 1; }));
    }
    // Clicks the button reading `text` of the question or dialog on top once
    // it has opened, as a person would.
    bool answer(QString const& text) { return me.click_button(text); }
    std::size_t tracks_in(fs::path const& file)
    {
        try {
            return model::load_document(file.string(), model::document_location_none{})
              .arrangement.tracks.size();
        } catch (std::exception const&) {
            return 0;
        }
    }
    // A click on the add-track button below the track headers: an edit.
    void add_track() { click(shown("addTrackButton")); }
    // Opens File > Recent files, then clicks its entry reading `name`.
    void open_recent(QString const& name)
    {
        EXPECT_TRUE(me.menu({ QStringLiteral("File"), QStringLiteral("Recent files"), name }))
          << name.toStdString();
    }
    // Keeps the window's picture for a failing test in the working folder.
    void TearDown() override
    {
        if (window)
            me.keep_picture_on_failure(QDir::currentPath(), "window_files");
    }

    virtual void on_quit() { ++quits; }

    test::xdg_scratch xdg;
    test::qt_messages qt;
    model::settings settings;
    test::qml_engine engine;
    std::unique_ptr<QObject> window;
    std::vector<window_files_row> seen;
    test::person me;
    int quits = 0;

  private:
    std::shared_ptr<spdlog::logger> previous_logger_;
    QPointer<Messenger> watched_;
};

} // namespace zan::qml
