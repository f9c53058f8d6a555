/*
 * Drives the composer window, and in one test the player window after it, by menu, key, click and
 * file dialog, then checks what reached the disk, the log, the progress rows and the app's
 * properties. The work behind the windows is asynchronous, so an input is followed by run_until on
 * the state it should bring about, with ASSERT where later steps build on that state. Where
 * nothing should happen, a few frames are drawn before the check. Two derived fixtures add to
 * this: one puts a scripted TLS publishing service behind the export, the other records the
 * session's state at the moment of quitting. A window is reset before the servers and environment
 * variables that it uses go away.
 */
#include "model/app/composer_app.hpp"
#include "model/app/render.hpp"
#include "model/document/document_io.hpp"
#include "qml/composer_app_object.hpp"
#include "qml/history_object.hpp"
#include "qml/log_object.hpp"
#include "qml/player_app_object.hpp"
#include "tests/audio/rtaudio/jack_server.hpp"
#include "tests/model/document/bundle_store.hpp"
#include "tests/qml/scene_item.hpp"
#include "tests/qml/support/qml_fixture.hpp"
#include "tests/qml/window_files_fixture.hpp"
#include "tests/support/file_size_limit.hpp"
#include "tests/support/https_server.hpp"
#include "tests/support/tls_certificates.hpp"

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
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zan::qml {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST_F(window_files, open_shows_its_row_then_the_document_and_save_drops_the_mark)
{
    auto& app = composer();
    // Made before the dialog opens, so a load that ends within one frame is still counted. The
    // same spy shows at the end of the test that saving emits no second load.
    QSignalSpy loaded{ &app, &ComposerApp::documentLoaded };
    menu(QStringLiteral("Open…"));
    ASSERT_TRUE(run_until([&] { return dialog_shown("openDialog"); }));
    pick_file(song());
    ASSERT_TRUE(run_until([&] { return loaded.count() == 1; }));
    // A small document may load within the frame that asked for it, its
    // progress row never shown; the rows of longer work are checked below
    // (render, export).
    EXPECT_TRUE(run_until([&] { return newest_entry(app) == "File loaded: " + song().string(); }))
      << newest_entry(app);
    EXPECT_EQ(track_count(&app), 1);
    EXPECT_TRUE(rows().empty());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // it gives 0 when the title begins with the text and npos otherwise.
    EXPECT_EQ(title().rfind("song — ", 0), 0u) << title();

    // An edit marks the title; Save writes the file it came from and drops
    // the mark.
    auto const written = fs::last_write_time(song());
    add_track();
    ASSERT_TRUE(run_until([&] { return app.dirty(); }));
    EXPECT_NE(title().find(" *"), std::string::npos) << title();
    me.key(Qt::Key_S, Qt::ControlModifier);
    // Reads the file back through the loader instead of trusting the app's state. A file caught
    // while it is half written may throw; that counts as 0 tracks, so the polling goes on instead
    // of the exception ending the test.
    auto const tracks_written = [&] {
        try {
            return model::load_document(song().string(), model::document_location_none{})
              .arrangement.tracks.size();
        } catch (std::exception const&) {
            return std::size_t{ 0 };
        }
    };
    // The song has one track and the edit added one, so the file must hold two. Waiting for the
    // mark alone would not show that the new content can be read from the disk.
    ASSERT_TRUE(run_until([&] { return !app.dirty() && tracks_written() == 2u; }));
    EXPECT_EQ(title().find(" *"), std::string::npos) << title();
    // The earlier time was read before the edit, so a later one shows that the song's own file was
    // written, not just some other path.
    EXPECT_GT(fs::last_write_time(song()), written);
    EXPECT_EQ(loaded.count(), 1) << "a save is no load";
}

TEST_F(window_files, a_target_naming_no_file_is_refused_with_a_message_and_nothing_written)
{
    auto& app = composer();
    // The edit gives the document unsaved changes. That it is still dirty after the refusals shows
    // that none of them was taken for a save.
    add_track();
    ASSERT_TRUE(run_until([&] { return app.dirty(); }));
    auto const folder = work() / "folder";
    // The folder starts empty, so the is_empty checks below catch any stray file, whatever its
    // name: a temporary one as well as the target itself.
    fs::create_directories(folder);
    // One refusal in its two forms. The log keeps the full path, while the status row starts with
    // a capital and cuts the path down to its last part.
    struct target
    {
        std::string typed;
        std::string line;  // in the log
        std::string shown; // in the status row
    };
    // A name of a suffix alone typed into the name field.
    std::vector<target> const targets{
        { (folder / ".zancomposer").string(),
          "invalid file_path: no file name in " + (folder / ".zancomposer").string(),
          "Invalid file_path: no file name in .zancomposer" },
    };
    // The dialog's object name, and the command's name as the log gives it after "error on ".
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
            SCOPED_TRACE(std::string{ c.dialog } + " " + t.typed);
            open_dialog(c.dialog);
            type_name(t.typed);
            // For the first command the line ends in "error on save: invalid file_path: no file
            // name in " and the path. Comparing only the end leaves out whatever the log puts
            // before the message. The command's name differs from round to round, so the line of
            // the round before cannot satisfy the wait.
            auto const line = "error on " + std::string{ c.name } + ": " + t.line;
            EXPECT_TRUE(run_until([&] { return newest_log_line().ends_with(line); }))
              << newest_log_line();
            EXPECT_EQ(status_line(), t.shown);
            // Drawn a few times since: the time for a stray write to show.
            EXPECT_TRUE(me.frames(5));
            EXPECT_TRUE(fs::is_empty(folder));
            EXPECT_FALSE(app.hasCancellableWork());
            EXPECT_FALSE(dialog_shown(c.dialog));
        }
    // An empty name accepts nothing: the dialog stays until cancelled.
    open_dialog("saveAsDialog");
    // Selecting all and deleting empties the field whatever name the dialog had put there, so
    // Return is pressed on a name that is really empty.
    me.key(Qt::Key_A, Qt::ControlModifier);
    me.key(Qt::Key_Delete);
    me.key(Qt::Key_Return);
    EXPECT_TRUE(me.frames(5));
    EXPECT_TRUE(dialog_shown("saveAsDialog"));
    cancel_dialog("saveAsDialog");
    EXPECT_TRUE(app.dirty());
    EXPECT_EQ(app.filePath(), QUrl{});
    EXPECT_TRUE(fs::is_empty(folder));
    // A folder's path typed as the name gets the dialog's suffix: the
    // document goes beside the folder, and nothing into it. (The root's own
    // refusal of a folder is tested without the dialog.)
    open_dialog("saveAsDialog");
    type_name(folder.string());
    auto const beside = fs::path{ folder.string() + ".zancomposer" };
    EXPECT_TRUE(run_until([&] { return !app.dirty() && fs::exists(beside); }));
    // The document takes on the path with the suffix, not the one typed: "folder" was typed and
    // "folder.zancomposer" is what the app now has open.
    EXPECT_EQ(app.filePath(), window_files_url(beside));
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(window_files, a_render_of_two_versions_writes_both_and_its_row_goes)
{
    auto& app = composer();
    open_song(app);
    menu(QStringLiteral("Render…"));
    // One step up on the batch box asks for two versions, the same count that is passed to
    // get_rendered_file_path below.
    ASSERT_TRUE(me.spin(shown("renderBatch"), 1));
    ASSERT_TRUE(me.choose(shown("renderRate"), QStringLiteral("44100")));
    ASSERT_TRUE(answer(QStringLiteral("OK")));
    ASSERT_TRUE(run_until([&] { return dialog_shown("renderFileDialog"); }));
    auto const base = work() / "take";
    type_name(base.string());
    // The expected names come from the model's own function, given the index and the count (0 of
    // 2, 1 of 2), so this test does not depend on how the versions are numbered.
    std::vector<fs::path> const written{ model::get_rendered_file_path(base.string(), ".wav", 0, 2),
                                         model::get_rendered_file_path(
                                           base.string(), ".wav", 1, 2) };
    // A file can exist before its last sample is in it. Only when the work and its row are gone as
    // well are the files opened and measured.
    ASSERT_TRUE(run_until([&] {
        return std::all_of(
                 written.begin(), written.end(), [](fs::path const& f) { return fs::exists(f); }) &&
               !app.hasCancellableWork() && rows().empty();
    }));
    for (auto const& f : written) {
        // libsndfile expects the format field to be zero when a file is opened for reading, which
        // the empty braces see to. The other fields are filled in by sf_open and stay usable after
        // the file is closed.
        SF_INFO info{};
        auto* file = sf_open(f.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << f;
        sf_close(file);
        EXPECT_EQ(info.samplerate, 44100);
        EXPECT_GT(info.frames, 0);
    }
    // No row is left by now, as the wait above required, so this asks about rows that were on show
    // earlier.
    EXPECT_TRUE(saw_row("Rendering "));
}

TEST_F(window_files, dialogs_open_in_the_documents_folder_and_typed_names_get_their_suffix_once)
{
    auto& app = composer();
    // These dialogs can be opened without a document too. The relink dialog needs a row of audio,
    // so it is left out of the list and asked for on its own once the song is open.
    auto const dialogs = { "openDialog",       "saveAsDialog",     "collectDialog",
                           "exportFileDialog", "renderFileDialog", "addAudioDialog" };
    // The folder a dialog shows once opened: it is set as it opens.
    auto const folder_of = [&](char const* dialog) {
        open_dialog(dialog);
        auto const folder = find(dialog)->property("currentFolder").toUrl();
        cancel_dialog(dialog);
        return folder;
    };
    for (auto const* dialog : dialogs)
        EXPECT_EQ(folder_of(dialog), QUrl::fromLocalFile(QDir::homePath())) << dialog;
    open_song(app);
    // The song's audio has a row to relink now.
    for (auto const* dialog : dialogs)
        EXPECT_EQ(folder_of(dialog), window_files_url(song().parent_path())) << dialog;
    EXPECT_EQ(folder_of("relinkAudioDialog"), window_files_url(song().parent_path()));

    // A name typed with the format's suffix, in capitals, is written once
    // with it; a bundle typed without a suffix gets ".zip".
    open_dialog("renderFileDialog");
    // "x.WAV" must come out as "x.wav": the suffix is recognised despite its capitals, so the name
    // becomes neither "x.WAV.wav" nor stays as typed.
    type_name((work() / "x.WAV").string());
    ASSERT_TRUE(
      run_until([&] { return fs::exists(work() / "x.wav") && !app.hasCancellableWork(); }));
    open_dialog("exportFileDialog");
    type_name((work() / "song").string());
    ASSERT_TRUE(
      run_until([&] { return fs::exists(work() / "song.zip") && !app.hasCancellableWork(); }));
    // The whole folder is compared, not just the two expected files, so a doubled suffix or a
    // leftover would show up as an extra name. The names are sorted because a directory iterator
    // promises no order.
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator{ work() })
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{ "song.zip", "x.wav" }));
}

// A person types a full path into Save as's name field and presses Return:
// the document is written there, not under the folder the dialog showed.
TEST_F(window_files, save_as_writes_where_a_full_path_typed_into_its_name_field_says)
{
    auto& app = composer();
    open_song(app);
    open_dialog("saveAsDialog");
    auto const target = work() / "elsewhere" / "typed.zancomposer";
    // The folder is made first, so that the save depends only on how the typed path is understood,
    // not on a folder being created for it.
    fs::create_directories(target.parent_path());
    // Return takes the name and accepts, as the accept button does.
    type_name(target.string());
    ASSERT_TRUE(
      run_until([&] { return fs::exists(target) && app.filePath() == window_files_url(target); }))
      << app.filePath().toString().toStdString();
    // This is where the file would land if the full path were taken as relative to the dialog's
    // folder. relative_path() drops the leading root, so /a/b becomes a/b; joining the absolute
    // path as it is would just give the target again.
    EXPECT_FALSE(fs::exists(song().parent_path() / target.relative_path()));
}

// The render is of an hour, far longer than the test: only the Cancel
// clicked on its row ends it. Should the click not reach it, the file size
// limit ends it with a write error long before it fills the disk.
TEST_F(window_files, cancel_on_a_long_render_s_row_leaves_no_file)
{
    auto& app = composer();
    open_song(app);
    menu(QStringLiteral("Render…"));
    ASSERT_TRUE(me.choose(shown("renderWhat"), QStringLiteral("Generated")));
    me.type_into(shown("renderLength"), "3600", false);
    me.key(Qt::Key_Tab);
    // The value is awaited before the dialog is accepted; otherwise the render could start with
    // the length the box held before, and end by itself before Cancel is clicked.
    ASSERT_TRUE(run_until([&] { return find("renderLength")->property("value").toInt() == 3600; }));
    ASSERT_TRUE(me.choose(shown("renderRate"), QStringLiteral("44100")));
    ASSERT_TRUE(me.choose(shown("renderDepth"), QStringLiteral("16")));
    ASSERT_TRUE(answer(QStringLiteral("OK")));
    ASSERT_TRUE(run_until([&] { return dialog_shown("renderFileDialog"); }));
    // The limit is 256 × 1,048,576 = 268,435,456 bytes. An hour at 44100 Hz and 16 bits takes 3600
    // × 44100 × 2 = 317,520,000 bytes for a single channel, so the render cannot finish below it.
    // It is put in place before the name is typed, because accepting the name starts the render.
    zan::test::file_size_limit const bound{ 256u << 20 };
    type_name((work() / "long").string());
    // The pointer from the first wait only shows that the render has begun and can be cancelled.
    // The button is looked up again before the click, since the row may still be moving into
    // place.
    QQuickItem* cancel = nullptr;
    ASSERT_TRUE(run_until([&] {
        for (auto const& r : rows())
            if (r.cancel && r.text.rfind("Rendering ", 0) == 0)
                cancel = r.cancel;
        return cancel != nullptr;
    }));
    // Once the row stands where it is painted.
    cancel = me.wait_for([&] { return rows().empty() ? nullptr : rows().front().cancel; },
                         "the row's Cancel");
    click(cancel);
    ASSERT_TRUE(run_until([&] { return !app.hasCancellableWork() && rows().empty(); }));
    auto const log = app.log()->content().toStdString();
    EXPECT_NE(log.find("cancelled rendering file"), std::string::npos) << log;
    // An empty folder means that the partly written file was removed too. The text after << is
    // evaluated only when the check fails, and then the folder holds at least one entry for the
    // iterator to point at.
    EXPECT_TRUE(fs::is_empty(work())) << fs::directory_iterator
    {
        work()
        } -> path();
}

// A new document's form ends after its one section: three versions of
// half a minute come out as long as the section, and the Messages tab says
// so once they are written, with the way to join the sections.
TEST_F(window_files, a_generated_render_that_meets_the_form_s_end_says_so_among_the_messages)
{
    auto& app = composer();
    add_track();
    menu(QStringLiteral("Render…"));
    ASSERT_TRUE(me.choose(shown("renderWhat"), QStringLiteral("Generated")));
    // Each box is left with Tab and its value awaited before the next is touched, so the dialog is
    // accepted with 30 seconds and 3 versions really set.
    for (auto const& [box, value] : { std::pair{ "renderLength", 30 }, { "renderBatch", 3 } }) {
        me.type_into(shown(box), std::to_string(value), false);
        me.key(Qt::Key_Tab);
        ASSERT_TRUE(run_until([&] { return find(box)->property("value").toInt() == value; }));
    }
    ASSERT_TRUE(answer(QStringLiteral("OK")));
    ASSERT_TRUE(run_until([&] { return dialog_shown("renderFileDialog"); }));
    type_name((work() / "take").string());
    // Lists the folder anew at each call, so it serves both the wait for three files and the loop
    // that measures them. Files with another suffix are not counted.
    auto const written = [&] {
        std::vector<fs::path> files;
        for (auto const& entry : fs::directory_iterator{ work() })
            if (entry.path().extension() == ".wav")
                files.push_back(entry.path());
        return files;
    };
    ASSERT_TRUE(run_until([&] { return written().size() == 3u && !app.hasCancellableWork(); }));
    for (auto const& file : written()) {
        SF_INFO info{};
        auto* sound = sf_open(file.c_str(), SFM_READ, &info);
        ASSERT_NE(sound, nullptr) << file;
        sf_close(sound);
        // Half a minute was asked for; the margin of one second keeps small rounding in the length
        // from passing for a short render. At 48000 Hz, say, the file must have fewer than
        // 1,392,000 frames, where the full length is 1,440,000.
        EXPECT_LT(info.frames, 29 * info.samplerate) << file;
    }
    // The tab has to be on show before the search: an item under a hidden parent reports
    // isVisible() as false, so its text would never be accepted.
    show_tab("messagesTab");
    std::string said;
    EXPECT_TRUE(run_until([&] {
        auto* list = qobject_cast<QQuickItem*>(find("messageList"));
        // A message can be in the messenger before the list has made a row for it. The lookup then
        // gives null, the message is passed over, and the next poll tries again.
        for (int i = 0; list && i < app.messenger()->count(); ++i) {
            auto* row = test::scene_item(list, QStringLiteral("messageRow%1").arg(i));
            auto* text = row ? test::scene_item(row, QStringLiteral("messageText")) : nullptr;
            if (text && text->isVisible() &&
                text->property("text").toString().startsWith(
                  QStringLiteral("Rendered, but shorter than asked: "))) {
                said = text->property("text").toString().toStdString();
                return true;
            }
        }
        return false;
    }))
      << "no message says the render came out short";
    EXPECT_EQ(said.rfind("Rendered, but shorter than asked: All 3 versions of ", 0), 0u) << said;
    EXPECT_NE(said.find("not 30.0 s, because the form reaches its end"), std::string::npos) << said;
    EXPECT_NE(said.find("Sections and tracks › Connect current timeline"), std::string::npos)
      << said;
}

// A publishing service on the loopback TLS server that takes its time over
// the last call, so the finished upload's row stays long enough to be seen.
class window_files_publish : public window_files
{
  protected:
    // The members are built before this body runs, so the server already has its port. The
    // variables and the certificate file are in place before a test opens a window.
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
            // Only the pointers are kept. They point to string literals, so they are still valid
            // in the destructor, long after the local list of pairs is gone.
            names.push_back(name);
            ::setenv(name, value.c_str(), 1);
        }
    }
    // The window belongs to the base class, and a base is destroyed after the members of the class
    // derived from it. Left to that order, the window would outlive both the HTTPS and the JACK
    // server.
    ~window_files_publish() override
    {
        // A player's stream closes before the server goes.
        window.reset();
        for (auto const* name : names)
            ::unsetenv(name);
    }

    // Plays the service's side of a publication. The start call is answered with an upload address
    // on this same server, the upload itself falls through to the plain 200 at the end, and the
    // finish call gets the closing answer. Within this class the name hides the answer() that
    // presses a dialog's button, so the test clicks OK through me.
    zan::test::scripted_reply answer(zan::test::recorded_request const& r)
    {
        if (r.target == "/api/v1/user/projects/upload/start/")
            return { 200,
                     model::test::start_success(
                       "https://localhost:" + std::to_string(server.port()) +
                       "/bucket/song.zip?X-Amz-Signature=sig") };
        if (r.target == "/api/v1/user/projects/upload/finish/") {
            std::this_thread::sleep_for(400ms);
            return { 200, model::test::finish_success() };
        }
        return { 200, "" };
    }

    // The order of these members matters, as they are initialised from top to bottom: the server's
    // certificate is issued by the authority, which must exist by then.
    zan::test::test_authority authority{ "zan window test authority" };
    fs::path ca_file = xdg.root / "ca.pem";
    // The certificate is issued for localhost because that is the host name the environment gives
    // the app. It can be verified only against the authority whose certificate is written to
    // ca_file.
    zan::test::https_server server{ authority.issue("localhost", "DNS:localhost,IP:127.0.0.1"),
                                    [this](zan::test::recorded_request const& r) {
                                        return answer(r);
                                    } };
    std::vector<const char*> names;
    // Empty while the composer runs; it is started only for the player's half of the test.
    std::optional<zan::test::jack_server> jack;
};

TEST_F(window_files_publish,
       an_export_publishes_with_its_row_then_the_link_and_the_player_plays_the_bundle)
{
    // Declared outside the block because the file is all that passes from the composer to the
    // player.
    auto const bundle = work() / "song.zip";
    {
        auto& app = composer();
        open_song(app);
        menu(QStringLiteral("Export bundle…"));
        click(shown("exportPublish"));
        ASSERT_TRUE(run_until([&] { return find("exportPublish")->property("checked").toBool(); }));
        ASSERT_TRUE(me.click_button(QStringLiteral("OK")));
        ASSERT_TRUE(run_until([&] { return dialog_shown("exportFileDialog"); }));
        type_name(bundle.string());
        // Gives the link of the closing message, or an empty string while there is none, so one
        // function serves as both the wait and the value to compare.
        auto const finished = [&] {
            auto* messenger = app.messenger();
            for (int i = 0; i < messenger->count(); ++i)
                if (auto* m = messenger->message(i);
                    m && m->content() == "Upload successfully finished.")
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
        show_tab("messagesTab");
        ASSERT_TRUE(run_until([&] {
            auto* list = qobject_cast<QQuickItem*>(find("messageList"));
            for (int i = 0; list && i < app.messenger()->count(); ++i) {
                auto* row = test::scene_item(list, QStringLiteral("messageRow%1").arg(i));
                auto* link = row ? test::scene_item(row, QStringLiteral("messageLink")) : nullptr;
                if (link && link->isVisible() &&
                    link->property("text").toString().contains(
                      QString::fromStdString(model::test::share_url)))
                    return true;
            }
            return false;
        }));
        auto const sent = server.requests();
        // One call each to start, to upload and to finish. A repeated or skipped call would change
        // the count.
        ASSERT_EQ(sent.size(), 3u);
        EXPECT_EQ(sent[0].headers.at("Authorization"), "Token window-token");
        // The token has just been seen in the request's header; npos here means that its text
        // appears nowhere in the log.
        EXPECT_EQ(app.log()->content().toStdString().find("window-token"), std::string::npos);
        // Closed inside the block, so the reference to the composer's app goes out of scope
        // together with the window it came from.
        window.reset();
    }
    ASSERT_TRUE(fs::exists(bundle));

    // The player opens the bundle, plays it, and draws a new sequence.
    jack.emplace();
    // Checked before the player opens, so a JACK server that did not start is reported with its
    // own reason and not as a playhead that fails to move.
    ASSERT_TRUE(jack->ready()) << jack->problem();
    open_window(QStringLiteral("Player/Main.qml"));
    auto* app = window->findChild<PlayerApp*>(QStringLiteral("playerApp"));
    ASSERT_NE(app, nullptr);
    // Seeds count up from 1, so the draws do not depend on chance, and a rise in this number shows
    // that a draw took place.
    std::uint32_t next_seed = 1;
    app->set_seed_source([&] { return next_seed++; });
    QSignalSpy loaded{ app, &PlayerApp::documentLoaded };
    click(shown("openButton"));
    ASSERT_TRUE(run_until([&] { return dialog_shown("openDialog"); }));
    pick_file(bundle);
    ASSERT_TRUE(run_until([&] { return loaded.count() == 1; }));
    EXPECT_EQ(app->baseName(), QStringLiteral("song"));
    EXPECT_EQ(track_count(app), 1);
    auto* player =
      app->property("arrangement").value<QObject*>()->property("player").value<QObject*>();
    click(qobject_cast<QQuickItem*>(find("playButton")));
    // Half a second of playhead movement shows that playback really advances; the playing flag by
    // itself could be set with no sound being processed.
    ASSERT_TRUE(run_until([&] { return player->property("playheadS").toDouble() > 0.5; }))
      << app->log()->content().toStdString();
    EXPECT_TRUE(player->property("playing").toBool());

    // Reads the section names from the timeline's model, looking up the role by its name. A row
    // without a section adds an empty string, so the list has as many entries as the model has
    // rows, which is what the count of rows on show is compared with below.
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
        return window->findChild<QObject*>(QStringLiteral("timelineList"))
          ->property("count")
          .toInt();
    };
    // Each Regenerate draws from a seed of its own and shows what it drew.
    std::vector<std::vector<std::string>> drawn;
    for (std::uint32_t click_number = 0; click_number < 3; ++click_number) {
        // Noted before the click, because the sequence is not empty even before it. Only a seed
        // taken after this point shows that sequence() returns a new draw and not the one from
        // before.
        auto const seed_before = next_seed;
        click(qobject_cast<QQuickItem*>(find("regenerateButton")));
        ASSERT_TRUE(run_until([&] { return next_seed > seed_before && !sequence().empty(); }))
          << "nothing drawn";
        drawn.push_back(sequence());
        EXPECT_TRUE(
          run_until([&] { return shown_rows() == static_cast<int>(drawn.back().size()); }))
          << shown_rows() << " rows shown of " << drawn.back().size();
        EXPECT_GT(app->durationS(), 0.0);
    }
    // Two seeds may happen to draw the same sequence, so one change among the three draws is
    // enough: A, A, B passes and A, A, A does not.
    EXPECT_TRUE(drawn[1] != drawn[0] || drawn[2] != drawn[1]) << "the sequence stayed as it was";
    // Drawing a new sequence must not stop playback, which has been running since the play button
    // was clicked.
    EXPECT_TRUE(player->property("playing").toBool());
    EXPECT_GE(next_seed, 2u);
    click(shown("stopButton"));
    EXPECT_TRUE(run_until([&] { return !player->property("playing").toBool(); }));
}

class window_files_close : public window_files
{
  protected:
    // The state is recorded here, at the moment of quitting. If the test looked only after its
    // wait for quits, a session written late would pass for one written in time. The app pointer
    // must be set by then, which the test does before it closes the window.
    void on_quit() override
    {
        ++quits;
        // What the session had written when the window let the application go.
        auto const& s = app->store()->get().session;
        idle_at_quit = !s.busy && !s.pending && !s.pending_record;
        // With an error code the iterator starts out at its end when the data folder cannot be
        // opened, instead of throwing, and the count stays 0.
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
    // How the close is answered: the button, and for Save the name then
    // typed for the untitled document (empty: its dialog is cancelled).
    struct row
    {
        const char* answer;
        const char* name;
        // What the row expects, as opposed to the fixture's counter of the same name, which counts
        // what happened.
        bool quits;
        bool saves;
    };
    for (auto const& r : std::vector<row>{ { "Cancel", "", false, false },
                                           { "Discard", "", true, false },
                                           { "Save", "saved.zancomposer", true, true },
                                           // A refused save is a failed one: the window stays.
                                           { "Save", ".zancomposer", false, false },
                                           { "Save", "", false, false } }) {
        SCOPED_TRACE(std::string{ r.answer } + " " + r.name);
        // One fixture serves all the rows, so the counters and the work folder are cleared here;
        // otherwise a row could pass on the quit or the file of the row before.
        quits = 0;
        sessions_at_quit = 0;
        for (auto const& e : fs::directory_iterator{ work() })
            fs::remove_all(e.path());
        // With an empty name this is the work folder itself, which does exist. That is why the
        // check on the saved file below also asks that the target is no directory.
        auto const target = work() / r.name;
        app = &composer();
        add_track();
        ASSERT_TRUE(run_until([&] { return app->dirty(); }));
        auto* quick = qobject_cast<QQuickWindow*>(window.get());
        // File > Quit closes the window as its close button does.
        me.key(Qt::Key_Q, Qt::ControlModifier);
        ASSERT_TRUE(run_until([&] { return dialog_shown("unsavedDialog"); }));
        ASSERT_TRUE(answer(QString::fromLatin1(r.answer)));
        std::string const reply = r.answer;
        if (reply == "Save") {
            // The document has no name yet: it is asked for, then the close goes on.
            ASSERT_TRUE(run_until([&] { return dialog_shown("saveAsDialog"); }));
            // The close has to wait for the name: quitting while the save dialog is still open
            // would lose the document.
            EXPECT_EQ(quits, 0);
            if (*r.name)
                type_name(target.string());
            else
                cancel_dialog("saveAsDialog");
        }
        if (r.quits) {
            ASSERT_TRUE(run_until([&] { return quits > 0; }));
            EXPECT_TRUE(idle_at_quit);
            EXPECT_GE(sessions_at_quit, 1);
            EXPECT_TRUE(window->property("quitting").toBool());
        } else {
            // Drawn a few times since the answer: the time to quit.
            EXPECT_TRUE(me.frames(5));
            EXPECT_EQ(quits, 0);
            EXPECT_TRUE(quick->isVisible());
            EXPECT_FALSE(window->property("quitting").toBool());
        }
        EXPECT_EQ(fs::exists(target) && !fs::is_directory(target), r.saves);
        // Discard also ends with the document dirty: the changes are dropped with the window, and
        // the mark is not cleared to get past the question.
        EXPECT_EQ(app->dirty(), !r.saves);
        // Exactly one quit, so a close that goes through twice is caught as well.
        EXPECT_EQ(quits, r.quits ? 1 : 0);
        // Covers the refused name and the cancelled dialog. The close they interrupted must be
        // forgotten; if it were still waiting for a save, this later one would complete it and
        // quit the application.
        if (!r.quits && reply == "Save") {
            // Naming the document later through the menu saves it and no more.
            menu(QStringLiteral("Save as…"));
            ASSERT_TRUE(run_until([&] { return dialog_shown("saveAsDialog"); }));
            type_name((work() / "later.zancomposer").string());
            EXPECT_TRUE(
              run_until([&] { return !app->dirty() && fs::exists(work() / "later.zancomposer"); }));
            EXPECT_TRUE(me.frames(5));
            EXPECT_EQ(quits, 0);
        }
        me.keep_picture_on_failure(QDir::currentPath(), std::string{ r.answer } + r.name);
        // The next row starts from a new window. The pointer is cleared with it, since the app it
        // points to belongs to the window that has just gone.
        window.reset();
        app = nullptr;
    }
}

// New, Open and a recent file over unsaved changes ask as closing does.
TEST_F(window_files, new_open_and_recent_files_ask_before_dropping_changes)
{
    // A copy under another name, so that the app's file path tells which of the two is open
    // although their contents are the same.
    auto const other = xdg.root / "other.zancomposer";
    fs::copy_file(song(), other);
    struct row
    {
        const char* command;
        const char* answer;
        bool untitled = false;
    };
    std::vector<row> const rows{
        { "new", "Cancel" },
        { "new", "Discard" },
        { "new", "Save" },
        { "open", "Cancel" },
        { "open", "Discard" },
        { "open", "Save" },
        { "recent", "Cancel" },
        { "recent", "Discard" },
        { "recent", "Save" },
        // An untitled document is named first, then the command goes on.
        { "new", "Save", true },
    };
    for (auto const& r : rows) {
        std::string const label =
          std::string{ r.command } + " " + r.answer + (r.untitled ? " untitled" : "");
        SCOPED_TRACE(label);
        // The song is written anew for each row, because a Save row leaves it with two tracks.
        // Without this the next row would start from two, and the checks for one track on disk
        // would fail.
        fs::remove(song());
        model::save_document(
          song().string(), window_files_document(tone()), {}, model::document_location_none{});
        auto const named = work() / "named.zancomposer";
        fs::remove(named);
        auto& app = composer();
        if (!r.untitled) {
            // The other file is opened first and the song second: the song is then the document
            // being edited, and the other is among the recent files for the "recent" rows to
            // choose.
            open_file(app, other);
            open_song(app);
            ASSERT_TRUE(run_until([&] { return app.recentFiles().size() >= 2; }));
        }
        auto const before = track_count(&app);
        add_track();
        ASSERT_TRUE(run_until([&] { return app.dirty() && track_count(&app) == before + 1; }));
        auto const path_before = app.filePath();

        // Made after the files above were loaded, so it counts only a load that the command itself
        // brings about.
        QSignalSpy loaded{ &app, &ComposerApp::documentLoaded };
        std::string const command = r.command;
        if (command == "new")
            me.key(Qt::Key_N, Qt::ControlModifier);
        else if (command == "open")
            me.key(Qt::Key_O, Qt::ControlModifier);
        else
            open_recent(QStringLiteral("other.zancomposer"));
        ASSERT_TRUE(run_until([&] { return dialog_shown("unsavedDialog"); }));
        // The question comes first: someone who cancels should not have had to choose a file for
        // nothing.
        EXPECT_FALSE(dialog_shown("openDialog")) << "asked before choosing";
        ASSERT_TRUE(answer(QString::fromLatin1(r.answer)));
        std::string const reply = r.answer;
        if (reply == "Save" && r.untitled) {
            ASSERT_TRUE(run_until([&] { return dialog_shown("saveAsDialog"); }));
            type_name(named.string());
            ASSERT_TRUE(
              run_until([&] { return tracks_in(named) == static_cast<std::size_t>(before + 1); }));
        }
        // Cancel must leave everything as it was: the edit, its undo step, the path and the file
        // on disk, which still has the one track. This path ends the round here, as the command
        // must not go on.
        if (reply == "Cancel") {
            EXPECT_TRUE(run_until([&] { return !dialog_shown("unsavedDialog"); }));
            EXPECT_TRUE(me.frames(5));
            EXPECT_TRUE(app.dirty());
            EXPECT_EQ(app.filePath(), path_before);
            EXPECT_EQ(track_count(&app), before + 1);
            EXPECT_TRUE(app.history()->canUndo());
            EXPECT_FALSE(dialog_shown("openDialog"));
            EXPECT_EQ(tracks_in(song()), 1u);
            me.keep_picture_on_failure(QDir::currentPath(), label);
            window.reset();
            continue;
        }
        if (command == "open") {
            ASSERT_TRUE(run_until([&] { return dialog_shown("openDialog"); }));
            pick_file(other);
        }
        // The command goes on once the question is answered. New ends with no path, no mark and
        // nothing to undo; the other two end with the other file open and a load signalled.
        if (command == "new")
            EXPECT_TRUE(run_until([&] {
                return app.filePath().isEmpty() && !app.dirty() && !app.history()->canUndo();
            }))
              << app.filePath().toString().toStdString();
        else
            EXPECT_TRUE(run_until(
              [&] { return app.filePath() == window_files_url(other) && loaded.count() > 0; }))
              << app.filePath().toString().toStdString();
        if (!r.untitled) {
            // Save wrote the added track into the song, 1 + 1 = 2, while Discard left the file at
            // 1. The untitled row never opened the song, so the song says nothing about it.
            EXPECT_EQ(tracks_in(song()), reply == "Save" ? 2u : 1u);
        }
        me.keep_picture_on_failure(QDir::currentPath(), label);
        window.reset();
    }
}

// Every recent file opens, whatever its name holds.
TEST_F(window_files, recent_files_with_awkward_names_open)
{
    auto& app = composer();
    // Beside the song, whose audio they name by a relative path.
    auto const folder = song().parent_path();
    // Names that change if they are put into a URL without escaping: "a#1" would lose what follows
    // the # as a fragment, "b?2" what follows the ? as a query, and "c%41d" would be decoded to
    // "cAd". A space and letters outside ASCII, given as UTF-8 bytes, complete the set.
    std::vector<std::string> const names{ "a#1.zancomposer",
                                          "b?2.zancomposer",
                                          "c%41d.zancomposer",
                                          "e f.zancomposer",
                                          "\xc3\xbcn\xc3\xaf.zancomposer" };
    for (auto const& name : names) {
        fs::copy_file(song(), folder / name);
        open_file(app, folder / name);
    }
    // All five must be listed before the loop, which picks each one from the menu by its name.
    ASSERT_TRUE(run_until([&] { return app.recentFiles().size() == 5; }));
    // The last one is open: each other one, then the last again.
    for (auto const& name : names) {
        SCOPED_TRACE(name);
        // If the file were already open, the check below would hold without the click having done
        // anything, so another one is opened first in that case.
        if (app.filePath() == window_files_url(folder / name))
            open_file(app, folder / names[0]);
        auto const shown_name = QString::fromStdString(name);
        ASSERT_TRUE(me.menu({ QStringLiteral("File"), QStringLiteral("Recent files") }));
        auto* entry = me.wait_for([&] { return me.shown_button(shown_name); }, name + "'s entry");
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->isEnabled());
        click(entry);
        EXPECT_TRUE(run_until([&] {
            return app.filePath() == window_files_url(folder / name) && track_count(&app) == 1;
        }))
          << app.filePath().toString().toStdString();
    }
    show_tab("filesTab");
    EXPECT_EQ(find("filesPanel")->property("folder").toUrl(), window_files_url(folder));
}

// A run killed while a question of the close flow would have been asked:
// the upload that runs on the network thread counts as work to cancel.
TEST_F(window_files, closing_during_a_stalled_upload_asks_to_cancel_it)
{
    // A service that takes the connection and never answers.
    boost::asio::io_context io;
    // Port 0 lets the system choose a free port, which is read back below for the environment.
    boost::asio::ip::tcp::acceptor acceptor{ io,
                                             { boost::asio::ip::make_address("127.0.0.1"), 0 } };
    // The sockets are kept because destroying one closes its connection, and the upload would then
    // fail instead of hanging.
    std::vector<boost::asio::ip::tcp::socket> held;
    // A std::function, because the handler has to call it again to accept the next connection. An
    // error ends the chain.
    std::function<void()> accept = [&] {
        acceptor.async_accept(
          [&](boost::system::error_code error, boost::asio::ip::tcp::socket socket) {
              if (error)
                  return;
              held.push_back(std::move(socket));
              accept();
          });
    };
    // The first accept is queued before the thread starts: with no work waiting, io.run() would
    // return at once and no connection would be taken.
    accept();
    std::thread service{ [&] { io.run(); } };
    auto const port = std::to_string(acceptor.local_endpoint().port());
    for (auto const& [name, value] : std::vector<std::pair<const char*, std::string>>{
           { "ZAN_PUBLISH_API_HOST", "localhost" },
           { "ZAN_PUBLISH_STORAGE_HOST", "localhost" },
           { "ZAN_PUBLISH_PORT", port },
           { "ZAN_PUBLISH_TOKEN", "stalled-token" } })
        ::setenv(name, value.c_str(), 1);
    {
        auto& app = composer();
        open_song(app);
        menu(QStringLiteral("Export bundle…"));
        click(shown("exportPublish"));
        ASSERT_TRUE(run_until([&] { return find("exportPublish")->property("checked").toBool(); }));
        ASSERT_TRUE(me.click_button(QStringLiteral("OK")));
        ASSERT_TRUE(run_until([&] { return dialog_shown("exportFileDialog"); }));
        type_name((work() / "song.zip").string());
        // Once the bundle is written and the workers have nothing left to cancel, the upload alone
        // is running. The hasCancellableWork check that follows can then be true only because of
        // it.
        ASSERT_TRUE(run_until([&] {
            return fs::exists(work() / "song.zip") && !app.workers()->has_cancellable_work() &&
                   saw_row("Uploading song.zip");
        }));
        EXPECT_TRUE(app.hasCancellableWork());
        me.key(Qt::Key_Q, Qt::ControlModifier);
        EXPECT_TRUE(run_until([&] { return dialog_shown("cancelWorkDialog"); }));
        EXPECT_EQ(quits, 0);
        window.reset();
    }
    // The environment belongs to the whole process, so tests that run later would find these
    // values if they stayed set.
    for (auto const* name : { "ZAN_PUBLISH_API_HOST",
                              "ZAN_PUBLISH_STORAGE_HOST",
                              "ZAN_PUBLISH_PORT",
                              "ZAN_PUBLISH_TOKEN" })
        ::unsetenv(name);
    // Stopped before the join: the accept that is still waiting would keep io.run() going, and the
    // join would never return.
    io.stop();
    service.join();
}

} // namespace
} // namespace zan::qml
