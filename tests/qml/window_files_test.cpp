#include "qml/composer_app.hpp"
#include "qml/log.hpp"
#include "qml/player_app.hpp"
#include "model/app/composer_app.hpp"
#include "model/app/settings.hpp"
#include "model/document/document_io.hpp"
#include "model/editor/editor.hpp"
#include "playback/render.hpp"
#include "tests/audio/rtaudio/jack_server.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/model/document/bundle_store.hpp"
#include "tests/qml/support/qml_fixture.hpp"
#include "tests/qml/support/random_form_document.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/https_server.hpp"
#include "tests/support/tls_certificates.hpp"
#include "tests/qml/scene_item.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>

#include <QAbstractItemModel>
#include <QDir>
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
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The windows' file commands as a person reaches them: menus and dialogs of
// Composer/Main.qml and Player/Main.qml over the real roots, in temporary
// folders. A file dialog hands its choice to its `fileChosen`, which the test
// calls as the dialog would.
namespace zan::qml {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

QString const window_files_interface = QStringLiteral(ZAN_TEST_DATA "/../../resources/qml");

QUrl window_files_url(fs::path const& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path.string()));
}

// The shared two-part document with a random form (so two seeds draw
// different sequences), one track and the tone at the start of each part.
model::document_t window_files_document(fs::path const& tone)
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

unsigned short window_files_free_port()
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
            EXPECT_TRUE(QTest::qWaitForWindowExposed(quick));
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
    void click(QQuickItem* item)
    {
        ASSERT_NE(item, nullptr);
        auto* quick = qobject_cast<QQuickWindow*>(window.get());
        auto const centre = item->mapToScene(QPointF{ item->width() / 2, item->height() / 2 }).toPoint();
        QTest::mouseClick(quick, Qt::LeftButton, Qt::NoModifier, centre);
    }

    std::string title() { return window->property("title").toString().toStdString(); }
    std::string status_line() { return find("lastLogLine")->property("text").toString().toStdString(); }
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
    bool run_until(std::function<bool()> const& done, std::chrono::milliseconds bound = 3min)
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
        run_until([] { return false; }, 300ms);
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

TEST_F(window_files, open_shows_its_row_then_the_document_and_save_drops_the_mark)
{
    auto& app = composer();
    QSignalSpy loaded{ &app, &ComposerApp::documentLoaded };
    trigger("openAction");
    choose("openDialog", song());
    ASSERT_TRUE(run_until([&] { return loaded.count() == 1; }));
    // A small document may load within the frame that asked for it, its
    // progress row never shown; the rows of longer work are checked below
    // (render, export).
    EXPECT_TRUE(run_until([&] { return newest_entry(app) == "File loaded: " + song().string(); }))
      << newest_entry(app);
    EXPECT_EQ(track_count(&app), 1);
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(title().rfind("song — ", 0), 0u) << title();

    // An edit marks the title; Save writes the file it came from and drops
    // the mark.
    auto const written = fs::last_write_time(song());
    auto* tracks = app.property("arrangement").value<QObject*>()->property("tracks").value<QObject*>();
    QMetaObject::invokeMethod(tracks, "add");
    ASSERT_TRUE(run_until([&] { return app.dirty(); }));
    EXPECT_NE(title().find(" *"), std::string::npos) << title();
    trigger("saveAction");
    auto const tracks_written = [&] {
        try {
            return model::load_document(song().string(), model::document_location_none{}).arrangement.tracks.size();
        } catch (std::exception const&) {
            return std::size_t{ 0 };
        }
    };
    ASSERT_TRUE(run_until([&] { return !app.dirty() && tracks_written() == 2u; }));
    EXPECT_EQ(title().find(" *"), std::string::npos) << title();
    EXPECT_GT(fs::last_write_time(song()), written);
    EXPECT_EQ(loaded.count(), 1) << "a save is no load";
}

TEST_F(window_files, a_target_naming_no_file_is_refused_with_a_message_and_nothing_written)
{
    auto& app = composer();
    auto* tracks = app.property("arrangement").value<QObject*>()->property("tracks").value<QObject*>();
    QMetaObject::invokeMethod(tracks, "add");
    ASSERT_TRUE(run_until([&] { return app.dirty(); }));
    auto const folder = work() / "folder";
    fs::create_directories(folder);
    struct target
    {
        fs::path path;
        std::string line;
    };
    // What each dialog gives when its name is left empty, or a folder is picked.
    std::vector<target> const targets{
        { folder / ".zancomposer", "invalid file_path: no file name in " + (folder / ".zancomposer").string() },
        { folder / "", "invalid file_path: no file name in " + (folder / "").string() },
        { folder, "invalid file_path: " + folder.string() + " is a folder" },
    };
    struct command
    {
        const char* dialog;
        const char* name;
    };
    for (auto const& c : std::vector<command>{ { "saveAsDialog", "save" },
                                               { "collectDialog", "saveAndCollectAudio" },
                                               { "exportFileDialog", "exportBundle" },
                                               { "renderFileDialog", "renderCurrentTimeline" } })
        for (auto const& t : targets) {
            SCOPED_TRACE(std::string{ c.dialog } + " " + t.path.string());
            choose(c.dialog, t.path);
            auto const line = "error on " + std::string{ c.name } + ": " + t.line;
            EXPECT_TRUE(run_until([&] { return status_line().ends_with(line); })) << status_line();
            for (int i = 0; i < 5; ++i)
                run_until([] { return false; }, 20ms);
            EXPECT_TRUE(fs::is_empty(folder));
            EXPECT_FALSE(app.hasCancellableWork());
        }
    EXPECT_TRUE(app.dirty());
    EXPECT_EQ(app.filePath(), QUrl{});
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(window_files, a_render_of_two_versions_writes_both_and_its_row_goes)
{
    auto& app = composer();
    open_song(app);
    find("renderBatch")->setProperty("value", 2);
    find("renderRate")->setProperty("currentIndex", 0);
    auto* dialog = find("renderDialog");
    QMetaObject::invokeMethod(dialog, "open");
    QMetaObject::invokeMethod(dialog, "accept");
    auto* files = find("renderFileDialog");
    EXPECT_TRUE(run_until([&] { return files->property("visible").toBool(); }));
    QMetaObject::invokeMethod(files, "close");
    auto const base = work() / "take";
    choose("renderFileDialog", base);
    std::vector<fs::path> const written{ playback::get_rendered_file_path(base.string(), ".wav", 0, 2),
                                         playback::get_rendered_file_path(base.string(), ".wav", 1, 2) };
    ASSERT_TRUE(run_until(
      [&] {
          return std::all_of(written.begin(), written.end(), [](fs::path const& f) { return fs::exists(f); }) &&
                 !app.hasCancellableWork() && rows().empty();
      }));
    for (auto const& f : written) {
        SF_INFO info{};
        auto* file = sf_open(f.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << f;
        sf_close(file);
        EXPECT_EQ(info.samplerate, 44100);
        EXPECT_GT(info.frames, 0);
    }
    EXPECT_TRUE(saw_row("Rendering "));
}

TEST_F(window_files, dialogs_open_in_the_documents_folder_and_typed_names_get_their_suffix_once)
{
    auto& app = composer();
    auto const dialogs = { "openDialog", "saveAsDialog", "collectDialog", "exportFileDialog",
                           "renderFileDialog", "addAudioDialog", "relinkAudioDialog" };
    auto const folder_of = [&](char const* dialog) { return find(dialog)->property("currentFolder").toUrl(); };
    for (auto const* dialog : dialogs)
        EXPECT_EQ(folder_of(dialog), QUrl::fromLocalFile(QDir::homePath())) << dialog;
    open_song(app);
    for (auto const* dialog : dialogs)
        EXPECT_EQ(folder_of(dialog), window_files_url(song().parent_path())) << dialog;

    // A name typed with the format's suffix, in capitals, is written once
    // with it; a bundle typed without a suffix gets ".zip".
    choose("renderFileDialog", work() / "x.WAV");
    choose("exportFileDialog", work() / "song");
    ASSERT_TRUE(run_until(
      [&] { return fs::exists(work() / "x.wav") && fs::exists(work() / "song.zip") && !app.hasCancellableWork(); }));
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator{ work() })
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{ "song.zip", "x.wav" }));
}

TEST_F(window_files, cancel_on_a_long_render_s_row_leaves_no_file)
{
    auto& app = composer();
    open_song(app);
    find("renderWhat")->setProperty("currentIndex", 3);
    find("renderLength")->setProperty("value", 36000);
    find("renderRate")->setProperty("currentIndex", 3);
    choose("renderFileDialog", work() / "long");
    QQuickItem* cancel = nullptr;
    ASSERT_TRUE(run_until([&] {
        for (auto const& r : rows())
            if (r.cancel && r.text.rfind("Rendering ", 0) == 0)
                cancel = r.cancel;
        return cancel != nullptr;
    }));
    click(cancel);
    ASSERT_TRUE(run_until([&] { return !app.hasCancellableWork() && rows().empty(); }));
    for (int i = 0; i < 5; ++i)
        run_until([] { return false; }, 20ms);
    EXPECT_TRUE(fs::is_empty(work())) << fs::directory_iterator{ work() }->path();
    EXPECT_NE(app.log()->content().toStdString().find("cancelled rendering file"), std::string::npos);
}

// A publishing service on the loopback TLS server that takes its time over
// the last call, so the finished upload's row stays long enough to be seen.
class window_files_publish : public window_files
{
  protected:
    window_files_publish()
    {
        std::ofstream{ ca_file } << authority.certificate_pem();
        std::vector<std::pair<const char*, std::string>> const environment{
            { "ZAN_PUBLISH_API_HOST", "localhost" },
            { "ZAN_PUBLISH_STORAGE_HOST", "localhost" },
            { "ZAN_PUBLISH_PORT", std::to_string(server.port()) },
            { "ZAN_PUBLISH_TOKEN", "window-token" },
            { "ZAN_PUBLISH_AUTHOR_ID", "7" },
            { "ZAN_PUBLISH_CA_FILE", ca_file.string() },
        };
        for (auto const& [name, value] : environment) {
            names.push_back(name);
            ::setenv(name, value.c_str(), 1);
        }
    }
    ~window_files_publish() override
    {
        // A player's stream closes before the server goes.
        window.reset();
        for (auto const* name : names)
            ::unsetenv(name);
    }

    zan::test::scripted_reply answer(zan::test::recorded_request const& r)
    {
        if (r.target == "/api/v1/user/projects/upload/start/")
            return { 200,
                     model::test::start_success("https://localhost:" + std::to_string(server.port()) +
                                                "/bucket/song.zip?X-Amz-Signature=sig") };
        if (r.target == "/api/v1/user/projects/upload/finish/") {
            std::this_thread::sleep_for(400ms);
            return { 200, model::test::finish_success() };
        }
        return { 200, "" };
    }

    zan::test::test_authority authority{ "zan window test authority" };
    fs::path ca_file = xdg.root / "ca.pem";
    zan::test::https_server server{ authority.issue("localhost", "DNS:localhost,IP:127.0.0.1"),
                                    [this](zan::test::recorded_request const& r) { return answer(r); } };
    std::vector<const char*> names;
    std::optional<zan::test::jack_server> jack;
};

TEST_F(window_files_publish, an_export_publishes_with_its_row_then_the_link_and_the_player_plays_the_bundle)
{
    auto const bundle = work() / "song.zip";
    {
        auto& app = composer();
        open_song(app);
        find("exportPublish")->setProperty("checked", true);
        choose("exportFileDialog", bundle);
        auto const finished = [&] {
            auto* messenger = app.messenger();
            for (int i = 0; i < messenger->count(); ++i)
                if (auto* m = messenger->message(i); m && m->content() == "Upload successfully finished.")
                    return m->url().toStdString();
            return std::string{};
        };
        ASSERT_TRUE(run_until([&] { return !finished().empty(); })) << status_line();
        EXPECT_EQ(finished(), model::test::share_url);
        EXPECT_TRUE(saw_row("Exporting song.zip"));
        // The row went up to the end of the upload, before the service's answer.
        EXPECT_TRUE(saw_row("Uploading song.zip", 0.95 - 1e-6));
        EXPECT_TRUE(run_until([&] { return rows().empty(); }));
        // The messages show the link.
        find("sideTabs")->setProperty("currentIndex", 6);
        ASSERT_TRUE(run_until(
          [&] {
              auto* list = qobject_cast<QQuickItem*>(find("messageList"));
              for (int i = 0; list && i < app.messenger()->count(); ++i) {
                  auto* row = test::scene_item(list, QStringLiteral("messageRow%1").arg(i));
                  auto* link = row ? test::scene_item(row, QStringLiteral("messageLink")) : nullptr;
                  if (link && link->isVisible() &&
                      link->property("text").toString().contains(QString::fromStdString(model::test::share_url)))
                      return true;
              }
              return false;
          }));
        auto const sent = server.requests();
        ASSERT_EQ(sent.size(), 3u);
        EXPECT_EQ(sent[0].headers.at("Authorization"), "Token window-token");
        EXPECT_EQ(app.log()->content().toStdString().find("window-token"), std::string::npos);
        window.reset();
    }
    ASSERT_TRUE(fs::exists(bundle));

    // The player opens the bundle, plays it, and draws a new sequence.
    jack.emplace();
    ASSERT_TRUE(jack->ready()) << jack->problem();
    open_window(QStringLiteral("Player/Main.qml"));
    auto* app = window->findChild<PlayerApp*>(QStringLiteral("playerApp"));
    ASSERT_NE(app, nullptr);
    std::uint32_t next_seed = 1;
    app->set_seed_source([&] { return next_seed++; });
    QSignalSpy loaded{ app, &PlayerApp::documentLoaded };
    choose("openDialog", bundle);
    ASSERT_TRUE(run_until([&] { return loaded.count() == 1; }));
    EXPECT_EQ(app->baseName(), QStringLiteral("song"));
    EXPECT_EQ(track_count(app), 1);
    auto* player = app->property("arrangement").value<QObject*>()->property("player").value<QObject*>();
    click(qobject_cast<QQuickItem*>(find("playButton")));
    ASSERT_TRUE(run_until([&] { return player->property("playheadS").toDouble() > 0.5; }))
      << app->log()->content().toStdString();
    EXPECT_TRUE(player->property("playing").toBool());

    auto const sequence = [&] {
        std::vector<std::string> names;
        auto* timeline = qobject_cast<QAbstractItemModel*>(
          app->property("arrangement").value<QObject*>()->property("timeline").value<QObject*>());
        auto const role = timeline->roleNames().key("item");
        for (int i = 0; i < timeline->rowCount(); ++i) {
            auto* item = timeline->data(timeline->index(i, 0), role).value<QObject*>();
            auto* section = item ? item->property("section").value<QObject*>() : nullptr;
            names.push_back(section ? section->property("name").toString().toStdString() : "");
        }
        return names;
    };
    // Playing draws the sequence as it goes.
    EXPECT_TRUE(run_until([&] { return !sequence().empty() && app->durationS() > 0.0; }))
      << "nothing was drawn while playing";
    auto const shown_rows = [&] {
        return window->findChild<QObject*>(QStringLiteral("timelineList"))->property("count").toInt();
    };
    // Each Regenerate draws from a seed of its own and shows what it drew.
    std::vector<std::vector<std::string>> drawn;
    for (std::uint32_t click_number = 0; click_number < 3; ++click_number) {
        auto const seed_before = next_seed;
        click(qobject_cast<QQuickItem*>(find("regenerateButton")));
        ASSERT_TRUE(run_until([&] { return next_seed > seed_before && !sequence().empty(); }))
          << "nothing drawn";
        run_until([] { return false; }, 100ms);
        drawn.push_back(sequence());
        EXPECT_EQ(shown_rows(), static_cast<int>(drawn.back().size()));
        EXPECT_GT(app->durationS(), 0.0);
    }
    EXPECT_TRUE(drawn[1] != drawn[0] || drawn[2] != drawn[1]) << "the sequence stayed as it was";
    EXPECT_TRUE(player->property("playing").toBool());
    EXPECT_GE(next_seed, 2u);
    QMetaObject::invokeMethod(player, "stop");
    run_until([&] { return !player->property("playing").toBool(); });
}

// The answers of the close dialog's three buttons.
struct window_files_answers
{
    int save = 0;
    int discard = 0;
    int cancel = 0;
};

class window_files_close : public window_files
{
  protected:
    window_files_answers answers()
    {
        auto buttons = engine.create(QStringLiteral("import QtQml\nimport QtQuick.Dialogs\nQtObject {\n"
                                                    "property int save: MessageDialog.Save\n"
                                                    "property int discard: MessageDialog.Discard\n"
                                                    "property int cancel: MessageDialog.Cancel\n}\n"));
        EXPECT_TRUE(buttons) << engine.errors();
        return { buttons->property("save").toInt(), buttons->property("discard").toInt(),
                 buttons->property("cancel").toInt() };
    }
    void on_quit() override
    {
        ++quits;
        // What the session had written when the window let the application go.
        auto const& s = app->store()->get().session;
        idle_at_quit = !s.busy && !s.pending && !s.pending_record;
        std::error_code error;
        sessions_at_quit = 0;
        for (auto const& e : fs::recursive_directory_iterator{ xdg.data(), error })
            if (e.path().filename() == "session.json")
                ++sessions_at_quit;
    }
    ComposerApp* app = nullptr;
    bool idle_at_quit = false;
    int sessions_at_quit = 0;
};

TEST_F(window_files_close, a_dirty_close_keeps_the_window_or_quits_once_the_session_is_saved)
{
    // How the close is answered: the button, and for Save the name then given
    // to the untitled document (empty: its dialog is cancelled).
    struct row
    {
        const char* answer;
        const char* name;
        bool quits;
        bool saves;
    };
    for (auto const& r : std::vector<row>{ { "cancel", "", false, false },
                                           { "discard", "", true, false },
                                           { "save", "saved.zancomposer", true, true },
                                           // A refused save is a failed one: the window stays.
                                           { "save", ".zancomposer", false, false },
                                           { "save", "", false, false } }) {
        SCOPED_TRACE(std::string{ r.answer } + " " + r.name);
        quits = 0;
        sessions_at_quit = 0;
        for (auto const& e : fs::directory_iterator{ work() })
            fs::remove_all(e.path());
        auto const target = work() / r.name;
        app = &composer();
        auto* tracks = app->property("arrangement").value<QObject*>()->property("tracks").value<QObject*>();
        QMetaObject::invokeMethod(tracks, "add");
        ASSERT_TRUE(run_until([&] { return app->dirty(); }));
        auto* quick = qobject_cast<QQuickWindow*>(window.get());
        quick->close();
        auto* ask = find("unsavedDialog");
        ASSERT_TRUE(run_until([&] { return ask->property("visible").toBool(); }));
        auto const all = answers();
        auto const button = std::string{ r.answer } == "cancel"    ? all.cancel
                            : std::string{ r.answer } == "discard" ? all.discard
                                                                   : all.save;
        QMetaObject::invokeMethod(ask, "close");
        QMetaObject::invokeMethod(ask, "answered", Q_ARG(QVariant, QVariant{ button }));
        if (std::string{ r.answer } == "save") {
            // The document has no name yet: it is asked for, then the close goes on.
            auto* name = find("saveAsDialog");
            ASSERT_TRUE(run_until([&] { return name->property("visible").toBool(); }));
            EXPECT_EQ(quits, 0);
            if (*r.name)
                choose("saveAsDialog", target);
            QMetaObject::invokeMethod(name, "close");
        }
        if (r.quits) {
            ASSERT_TRUE(run_until([&] { return quits > 0; }));
            EXPECT_TRUE(idle_at_quit);
            EXPECT_GE(sessions_at_quit, 1);
            EXPECT_TRUE(window->property("quitting").toBool());
        } else {
            run_until([] { return false; }, 300ms);
            EXPECT_EQ(quits, 0);
            EXPECT_TRUE(quick->isVisible());
            EXPECT_FALSE(window->property("quitting").toBool());
        }
        EXPECT_EQ(fs::exists(target) && !fs::is_directory(target), r.saves);
        EXPECT_EQ(app->dirty(), !r.saves);
        EXPECT_EQ(quits, r.quits ? 1 : 0);
        if (!r.quits && std::string{ r.answer } == "save") {
            // Naming the document later through the menu saves it and no more.
            trigger("saveAsAction");
            choose("saveAsDialog", work() / "later.zancomposer");
            QMetaObject::invokeMethod(find("saveAsDialog"), "close");
            EXPECT_TRUE(run_until([&] { return !app->dirty() && fs::exists(work() / "later.zancomposer"); }));
            run_until([] { return false; }, 300ms);
            EXPECT_EQ(quits, 0);
        }
        window.reset();
        app = nullptr;
    }
}

// New, Open and a recent file over unsaved changes ask as closing does.
TEST_F(window_files, new_open_and_recent_files_ask_before_dropping_changes)
{
    auto const other = xdg.root / "other.zancomposer";
    fs::copy_file(song(), other);
    struct row
    {
        const char* command;
        const char* answer;
        bool untitled = false;
    };
    std::vector<row> const rows{
        { "new", "Cancel" },      { "new", "Discard" },     { "new", "Save" },
        { "open", "Cancel" },     { "open", "Discard" },    { "open", "Save" },
        { "recent", "Cancel" },   { "recent", "Discard" },  { "recent", "Save" },
        // An untitled document is named first, then the command goes on.
        { "new", "Save", true },
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(std::string{ r.command } + " " + r.answer + (r.untitled ? " untitled" : ""));
        fs::remove(song());
        model::save_document(song().string(), window_files_document(tone()), {}, model::document_location_none{});
        auto const named = work() / "named.zancomposer";
        fs::remove(named);
        auto& app = composer();
        if (!r.untitled) {
            open_file(app, other);
            open_song(app);
            ASSERT_TRUE(run_until([&] { return app.recentFiles().size() >= 2; }));
        }
        auto const before = track_count(&app);
        add_track(&app);
        ASSERT_TRUE(run_until([&] { return app.dirty() && track_count(&app) == before + 1; }));
        auto const path_before = app.filePath();

        QSignalSpy loaded{ &app, &ComposerApp::documentLoaded };
        std::string const command = r.command;
        if (command == "new")
            trigger("newAction");
        else if (command == "open")
            trigger("openAction");
        else {
            auto* entry = recent_entry(QStringLiteral("other.zancomposer"));
            ASSERT_NE(entry, nullptr);
            ASSERT_TRUE(QMetaObject::invokeMethod(entry, "triggered"));
        }
        auto* question = find("unsavedDialog");
        ASSERT_TRUE(run_until([&] { return question->property("visible").toBool(); }));
        EXPECT_FALSE(find("openDialog")->property("visible").toBool()) << "asked before choosing";
        ASSERT_TRUE(answer(QString::fromLatin1(r.answer)));
        std::string const reply = r.answer;
        if (reply == "Save" && r.untitled) {
            auto* name = find("saveAsDialog");
            ASSERT_TRUE(run_until([&] { return name->property("visible").toBool(); }));
            choose("saveAsDialog", named);
            QMetaObject::invokeMethod(name, "close");
            ASSERT_TRUE(run_until([&] { return tracks_in(named) == static_cast<std::size_t>(before + 1); }));
        }
        if (reply == "Cancel") {
            run_until([] { return false; }, 300ms);
            EXPECT_TRUE(app.dirty());
            EXPECT_EQ(app.filePath(), path_before);
            EXPECT_EQ(track_count(&app), before + 1);
            EXPECT_TRUE(app.history()->canUndo());
            EXPECT_FALSE(find("openDialog")->property("visible").toBool());
            EXPECT_EQ(tracks_in(song()), 1u);
            window.reset();
            continue;
        }
        if (command == "open") {
            auto* dialog = find("openDialog");
            ASSERT_TRUE(run_until([&] { return dialog->property("visible").toBool(); }));
            choose("openDialog", other);
            QMetaObject::invokeMethod(dialog, "close");
        }
        if (command == "new")
            EXPECT_TRUE(run_until([&] { return app.filePath().isEmpty() && !app.dirty() && !app.history()->canUndo(); }))
              << app.filePath().toString().toStdString();
        else
            EXPECT_TRUE(run_until([&] { return app.filePath() == window_files_url(other) && loaded.count() > 0; }))
              << app.filePath().toString().toStdString();
        if (!r.untitled) {
            EXPECT_EQ(tracks_in(song()), reply == "Save" ? 2u : 1u);
        }
        window.reset();
    }
}

// Every recent file opens, whatever its name holds.
TEST_F(window_files, recent_files_with_awkward_names_open)
{
    auto& app = composer();
    // Beside the song, whose audio they name by a relative path.
    auto const folder = song().parent_path();
    std::vector<std::string> const names{ "a#1.zancomposer", "b?2.zancomposer", "c%41d.zancomposer",
                                          "e f.zancomposer", "\xc3\xbcn\xc3\xaf.zancomposer" };
    for (auto const& name : names) {
        fs::copy_file(song(), folder / name);
        open_file(app, folder / name);
    }
    ASSERT_TRUE(run_until([&] { return app.recentFiles().size() == 5; }));
    // The last one is open: each other one, then the last again.
    for (auto const& name : { names[0], names[1], names[2], names[3], names[4] }) {
        SCOPED_TRACE(name);
        auto* entry = recent_entry(QString::fromStdString(name));
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->property("enabled").toBool());
        if (app.filePath() == window_files_url(folder / name))
            open_file(app, folder / names[0]);
        ASSERT_TRUE(QMetaObject::invokeMethod(entry, "triggered"));
        EXPECT_TRUE(run_until([&] { return app.filePath() == window_files_url(folder / name) && track_count(&app) == 1; }))
          << app.filePath().toString().toStdString();
    }
    EXPECT_EQ(find("filesPanel")->property("folder").toUrl(), window_files_url(folder));
}

// A change reaches the session's backup within the interval; nothing is
// written while nothing changes.
TEST_F(window_files, a_change_is_backed_up_within_the_interval_and_idle_writes_nothing)
{
    ComposerApp::set_backup_interval(300ms);
    auto& app = composer();
    ComposerApp::set_backup_interval({});
    EXPECT_EQ(app.backupInterval(), 300);
    open_song(app);
    auto const folder = [&] {
        for (auto const& e : fs::directory_iterator{ xdg.data() / "sessions" })
            if (fs::exists(e.path() / model::session_record_name))
                return e.path();
        return fs::path{};
    };
    ASSERT_TRUE(run_until([&] { return !folder().empty() && !app.backupDue(); }));
    auto const backup_tracks = [&] {
        try {
            return tracks_in(model::load_json<model::session_data>(folder() / model::session_record_name).backup_path);
        } catch (std::exception const&) {
            return std::size_t{ 0 };
        }
    };
    auto const times = [&] {
        std::vector<fs::file_time_type> out;
        for (auto const& e : fs::directory_iterator{ folder() })
            if (e.path().filename() != "log.txt")
                out.push_back(fs::last_write_time(e.path()));
        return out;
    };
    ASSERT_TRUE(run_until([&] { return backup_tracks() == 1u; }));
    auto const idle = times();
    run_until([] { return false; }, 2s);
    EXPECT_EQ(times(), idle) << "written while nothing changed";

    add_track(&app);
    ASSERT_TRUE(run_until([&] { return app.backupDue(); }));
    EXPECT_TRUE(run_until([&] { return backup_tracks() == 2u && !app.backupDue(); }));
    EXPECT_EQ(tracks_in(song()), 1u) << "the backup is no save";
    run_until([] { return false; }, 300ms);
    auto const after = times();
    run_until([] { return false; }, 2s);
    EXPECT_EQ(times(), after) << "written while nothing changed";

    // A run that closes says so: its backup is offered in the menu only.
    auto const closed = folder();
    window.reset();
    EXPECT_TRUE(fs::exists(closed / model::session_closed_name));
    auto& next = composer();
    EXPECT_TRUE(next.restorable());
    EXPECT_FALSE(next.restoreOffered());
    EXPECT_FALSE(find("restoreQuestion")->property("visible").toBool());
}

// A run killed while a question of the close flow would have been asked:
// the upload that runs on the network thread counts as work to cancel.
TEST_F(window_files, closing_during_a_stalled_upload_asks_to_cancel_it)
{
    // A service that takes the connection and never answers.
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor{ io, { boost::asio::ip::make_address("127.0.0.1"), 0 } };
    std::vector<boost::asio::ip::tcp::socket> held;
    std::function<void()> accept = [&] {
        acceptor.async_accept([&](boost::system::error_code error, boost::asio::ip::tcp::socket socket) {
            if (error)
                return;
            held.push_back(std::move(socket));
            accept();
        });
    };
    accept();
    std::thread service{ [&] { io.run(); } };
    auto const port = std::to_string(acceptor.local_endpoint().port());
    for (auto const& [name, value] : std::vector<std::pair<const char*, std::string>>{
           { "ZAN_PUBLISH_API_HOST", "localhost" }, { "ZAN_PUBLISH_STORAGE_HOST", "localhost" },
           { "ZAN_PUBLISH_PORT", port }, { "ZAN_PUBLISH_TOKEN", "stalled-token" } })
        ::setenv(name, value.c_str(), 1);
    {
        auto& app = composer();
        open_song(app);
        find("exportPublish")->setProperty("checked", true);
        choose("exportFileDialog", work() / "song.zip");
        ASSERT_TRUE(run_until([&] {
            return fs::exists(work() / "song.zip") && !app.workers()->has_cancellable_work() &&
                   saw_row("Uploading song.zip");
        }));
        EXPECT_TRUE(app.hasCancellableWork());
        qobject_cast<QQuickWindow*>(window.get())->close();
        auto* ask = find("cancelWorkDialog");
        EXPECT_TRUE(run_until([&] { return ask->property("visible").toBool(); }));
        EXPECT_EQ(quits, 0);
        window.reset();
    }
    for (auto const* name : { "ZAN_PUBLISH_API_HOST", "ZAN_PUBLISH_STORAGE_HOST", "ZAN_PUBLISH_PORT", "ZAN_PUBLISH_TOKEN" })
        ::unsetenv(name);
    io.stop();
    service.join();
}

// The run the backup test kills: a composer window over the folders its
// parent made, which does what ZAN_BACKUP_CHILD names, says so with its
// track count, and runs on until killed.
TEST(window_backup_child, runs_until_killed)
{
    auto const* what = std::getenv("ZAN_BACKUP_CHILD");
    if (!what)
        GTEST_SKIP() << "started by the backup test only";
    std::string const row = what;
    auto const song = QString::fromUtf8(std::getenv("ZAN_BACKUP_CHILD_SONG"));
    ComposerApp::set_backup_interval(200ms);
    ComposerApp::set_command_line([&] {
        return row == "a new document" ? QStringList{ QStringLiteral("zan") } : QStringList{ QStringLiteral("zan"), song };
    });
    test::qml_engine engine;
    engine.engine.addImportPath(window_files_interface);
    QQmlComponent component{ &engine.engine, QUrl::fromLocalFile(window_files_interface + "/Zan/Composer/Main.qml") };
    std::unique_ptr<QObject> window{ component.create() };
    ASSERT_TRUE(window) << component.errorString().toStdString();
    auto* app = window->findChild<ComposerApp*>(QStringLiteral("composerApp"));
    ASSERT_TRUE(app && app->started());
    auto* tracks = app->arrangement()->property("tracks").value<QAbstractItemModel*>();
    auto const count = [&] { return tracks ? tracks->rowCount() : -1; };
    // The edit is in the store once it shows; its backup is asked for then.
    auto const edit = [&] {
        auto const before = count();
        QMetaObject::invokeMethod(app->arrangement()->property("tracks").value<QObject*>(), "add");
        return test::run_qt_until([&] { return count() == before + 1; });
    };
    auto const backed_up = [&] {
        return test::run_qt_until(
          [&] {
              auto const& s = app->store()->get().session;
              return !app->backupDue() && !s.busy && !s.pending && !s.pending_record;
          });
    };
    if (row != "a new document") {
        ASSERT_TRUE(test::run_qt_until([&] { return !app->filePath().isEmpty() && count() == 1; }));
    }
    ASSERT_TRUE(edit());
    if (row == "after an undo") {
        // Edits closer together than the history's merge window are one
        // entry, which one undo would take back whole.
        test::run_qt_until([] { return false; }, 1500ms);
        ASSERT_TRUE(edit());
        ASSERT_TRUE(backed_up());
        auto const before = count();
        QMetaObject::invokeMethod(app->history(), "undo");
        ASSERT_TRUE(test::run_qt_until([&] { return count() == before - 1; }))
          << "the undo left " << count() << " tracks";
    }
    ASSERT_TRUE(backed_up());
    if (row == "during a save")
        app->save(app->filePath());
    if (row == "right after a save") {
        app->save(app->filePath());
        ASSERT_TRUE(test::run_qt_until(
          [&] { return app->log()->content().contains(QStringLiteral("success saving file")); }));
    }
    std::printf("backup child ready %d\n", count());
    std::fflush(stdout);
    test::run_qt_until([] { return false; }, 10min);
}

// A run killed mid-work: the next start offers its backup, and the restore
// brings the work back, or the file holds it.
TEST_F(window_files, a_killed_run_s_work_comes_back_through_the_restore_question)
{
    write_settings();
    auto const other = xdg.root / "other.zancomposer";
    fs::copy_file(song(), other);
    struct row
    {
        const char* what;
        bool named;
        // The file may hold the work, as the run saved it: no restore needed.
        bool saved;
    };
    for (auto const& r : std::vector<row>{ { "a new document", false, false },
                                           { "an edit right after a load", true, false },
                                           { "after an undo", true, false },
                                           { "during a save", true, true },
                                           { "right after a save", true, true } }) {
        SCOPED_TRACE(r.what);
        fs::remove(song());
        model::save_document(song().string(), window_files_document(tone()), {}, model::document_location_none{});
        ::setenv("ZAN_BACKUP_CHILD", r.what, 1);
        ::setenv("ZAN_BACKUP_CHILD_SONG", song().c_str(), 1);
        int tracks = -1;
        {
            zan::test::child_process child{ { "/proc/self/exe", "--gtest_filter=window_backup_child.runs_until_killed" } };
            auto const until = std::chrono::steady_clock::now() + 3min;
            while (tracks < 0 && std::chrono::steady_clock::now() < until)
                if (auto line = child.line(10s); line && line->rfind("backup child ready ", 0) == 0)
                    tracks = std::stoi(line->substr(19));
            child.signal_and_wait(SIGKILL);
        }
        ::unsetenv("ZAN_BACKUP_CHILD");
        ::unsetenv("ZAN_BACKUP_CHILD_SONG");
        ASSERT_GT(tracks, 0) << "the killed run never got ready";

        auto& app = composer();
        auto* question = find("restoreQuestion");
        if (!app.restoreOffered()) {
            EXPECT_TRUE(r.saved) << "nothing offered";
            EXPECT_EQ(tracks_in(song()), static_cast<std::size_t>(tracks));
            EXPECT_FALSE(question->property("visible").toBool());
            window.reset();
            continue;
        }
        EXPECT_TRUE(run_until([&] { return question->property("visible").toBool(); }));
        EXPECT_NE(find("restoreText")->property("text").toString().indexOf(QStringLiteral("newer")), -1);
        ASSERT_TRUE(answer(QStringLiteral("Restore")));
        if (!r.named) {
            // An Open right after the restore opens, once the restore is in.
            trigger("openAction");
            auto* dialog = find("openDialog");
            ASSERT_TRUE(run_until([&] { return dialog->property("visible").toBool(); }));
            choose("openDialog", other);
            QMetaObject::invokeMethod(dialog, "close");
            EXPECT_TRUE(run_until([&] {
                return app.filePath() == window_files_url(other) && track_count(&app) == 1 && !app.restorable();
            }));
            EXPECT_EQ(app.log()->content().indexOf(QStringLiteral("can't load document during session restore")), -1);
        } else {
            EXPECT_TRUE(run_until([&] { return track_count(&app) == tracks && !app.restorable(); }));
            EXPECT_EQ(app.filePath(), window_files_url(song()));
        }
        window.reset();
    }
}

} // namespace
} // namespace zan::qml
