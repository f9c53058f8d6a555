#include "model/app/composer_app.hpp"
#include "model/document/document_io.hpp"
#include "qml/composer_app_object.hpp"
#include "qml/log_object.hpp"
#include "tests/audio/rtaudio/jack_server.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/qml/bare_command_line.hpp"
#include "tests/qml/scene_item.hpp"
#include "tests/qml/support/person.hpp"
#include "tests/qml/support/qml_fixture.hpp"
#include "tests/qml/window_cases.hpp"
#include "tests/qml/window_files_fixture.hpp"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The composer's file dialogs as a person meets them, on an X server of
// their own: menus and keys open them, names are typed into their name
// field, their painted list entries and buttons are clicked, and the files
// written and the document shown are read back. The X platform can only be
// chosen before the application object exists, so one test starts the
// process again as a child on the display it started; the child runs every
// case against one window, each in a folder of its own, and keeps a
// screenshot of each failing row in the artefact folder.
namespace zan::qml {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char const* file_dialogs_env = "ZAN_FILE_DIALOGS_ARTEFACTS";
// How long a dialog, a question or a button may take to show, however
// loaded the machine: only a fault takes that long.
constexpr auto file_dialogs_shows = std::chrono::seconds{ 40 };
QString const file_dialogs_interface = QStringLiteral(ZAN_TEST_DATA "/../../resources/qml");

std::string file_dialogs_bytes(fs::path const& file)
{
    std::ifstream in{ file, std::ios::binary };
    return { std::istreambuf_iterator<char>{ in }, std::istreambuf_iterator<char>{} };
}

std::set<std::string> file_dialogs_names(fs::path const& folder)
{
    std::set<std::string> names;
    for (auto const& entry : fs::directory_iterator{ folder })
        names.insert(entry.path().filename().string());
    return names;
}

struct file_dialogs_shared
{
    test::xdg_scratch xdg;
    test::bare_command_line bare;
    test::qml_engine engine;
    std::unique_ptr<QObject> object;
    QQuickWindow* window = nullptr;
    ComposerApp* app = nullptr;
    int folders = 0;
};

class file_dialogs_window : public ::testing::Test
{
  public:
    static void SetUpTestSuite()
    {
        if (!std::getenv(file_dialogs_env))
            return;
        zan::test::use_no_jack_server();
        shared = new file_dialogs_shared;
        test::write_root_settings(shared->xdg);
        zan::test::write_sound((shared->xdg.root / "tone.wav").string(),
                               zan::test::tone(4800, 2, 48000),
                               2,
                               48000,
                               SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        shared->window =
          test::show_composer_window(shared->engine.engine, file_dialogs_interface, shared->object);
        if (shared->window)
            shared->app = shared->object->findChild<ComposerApp*>(QStringLiteral("composerApp"));
    }
    static void TearDownTestSuite()
    {
        delete shared;
        shared = nullptr;
    }

    void SetUp() override
    {
        if (!std::getenv(file_dialogs_env))
            GTEST_SKIP() << "runs in the child of qml_file_dialogs_window";
        ASSERT_TRUE(shared && shared->window && shared->app && shared->app->started())
          << "the composer window did not open";
        window = shared->window;
        app = shared->app;
        me.use(window);
    }

    // A folder of the case's own with the document "song.zancomposer" (one
    // track, the tone), opened: the dialogs open there.
    fs::path open_song()
    {
        auto const folder = shared->xdg.root / ("case" + std::to_string(++shared->folders));
        fs::create_directories(folder);
        fs::copy_file(shared->xdg.root / "tone.wav", folder / "tone.wav");
        auto const song = folder / "song.zancomposer";
        model::save_document(song.string(),
                             window_files_document(folder / "tone.wav"),
                             {},
                             model::document_location_none{});
        QSignalSpy loaded{ app, &ComposerApp::documentLoaded };
        QMetaObject::invokeMethod(app, "load", Q_ARG(QUrl, window_files_url(song)));
        EXPECT_TRUE(test::run_qt_until(
          [&] { return loaded.count() > 0 && app->filePath() == window_files_url(song); }))
          << log();
        return folder;
    }
    // A document with no track, standing for another piece of work.
    static void write_other(fs::path const& file)
    {
        model::save_document(
          file.string(), model::document_t{}, {}, model::document_location_none{});
    }
    static std::size_t tracks_in(fs::path const& file)
    {
        try {
            return model::load_document(file.string(), model::document_location_none{})
              .arrangement.tracks.size();
        } catch (std::exception const&) {
            return 99;
        }
    }

    std::string log() const
    {
        return app->log() ? app->log()->content().toStdString() : std::string{};
    }

    // Keeps the window's picture for a failing row, and closes what it left open.
    void end_row(std::string const& label)
    {
        me.keep_picture_on_failure(QString::fromLocal8Bit(std::getenv(file_dialogs_env)), label);
        // What a failing row left open, closed as a person would: Escape.
        auto const any_shown = [&] {
            for (auto const* name : { "openDialog",
                                      "saveAsDialog",
                                      "collectDialog",
                                      "exportFileDialog",
                                      "renderFileDialog",
                                      "openDialogReplace",
                                      "saveAsDialogReplace",
                                      "collectDialogReplace",
                                      "exportFileDialogReplace",
                                      "renderFileDialogReplace",
                                      "exportDialog",
                                      "renderDialog",
                                      "addAudioDialog" })
                if (dialog_shown(name))
                    return true;
            return false;
        };
        for (int i = 0; i < 4 && any_shown(); ++i) {
            me.key(Qt::Key_Escape);
            me.frames(2);
        }
        EXPECT_FALSE(any_shown()) << "Escape left a dialog open";
        test::run_qt_until([&] { return !app->hasCancellableWork(); });
        test::run_qt_until_drawn(window, 2);
    }

    // What the accept button of each file dialog reads.
    static QString accept_label(std::string const& dialog)
    {
        if (dialog == "openDialog")
            return QStringLiteral("Open");
        if (dialog == "exportFileDialog")
            return QStringLiteral("Export");
        if (dialog == "renderFileDialog")
            return QStringLiteral("Render");
        return QStringLiteral("Save");
    }

    bool dialog_shown(char const* name) const
    {
        auto* d = shared->object->findChild<QObject*>(QString::fromLatin1(name));
        return d && d->property("visible").toBool();
    }

    // --- what a person does

    void click_button(QString const& text)
    {
        EXPECT_TRUE(me.click_button(text)) << text.toStdString();
    }
    void menu(QString const& entry)
    {
        EXPECT_TRUE(me.menu({ QStringLiteral("File"), entry })) << entry.toStdString();
    }

    // Opens a file dialog as a person does; a save dialog's name field then
    // has the keys.
    void open_dialog(std::string const& dialog, int versions = 1)
    {
        if (dialog == "openDialog")
            me.key(Qt::Key_O, Qt::ControlModifier);
        else if (dialog == "saveAsDialog")
            me.key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        else if (dialog == "collectDialog")
            menu(QStringLiteral("Save and collect audio…"));
        else if (dialog == "exportFileDialog") {
            menu(QStringLiteral("Export bundle…"));
            click_button(QStringLiteral("OK"));
        } else if (dialog == "renderFileDialog") {
            menu(QStringLiteral("Render…"));
            // The number of versions typed into its box.
            auto* batch = me.wait_for([&] { return me.shown_named(QStringLiteral("renderBatch")); },
                                      "the versions box");
            ASSERT_NE(batch, nullptr);
            me.type_into(batch, std::to_string(versions), false);
            me.key(Qt::Key_Tab);
            EXPECT_TRUE(
              test::run_qt_until([&] { return batch->property("value").toInt() == versions; }));
            click_button(QStringLiteral("OK"));
        }
        ASSERT_TRUE(test::run_qt_until([&] { return dialog_shown(dialog.c_str()); }))
          << dialog << " did not open";
        // It says what it is, and its accept button what it does.
        auto const* const said =
          shared->object->findChild<QObject*>(QString::fromStdString(dialog));
        EXPECT_FALSE(said->property("title").toString().isEmpty()) << dialog << " has no title";
        auto const does = accept_label(dialog);
        EXPECT_TRUE(test::run_qt_until([&] { return me.shown_button(does) != nullptr; }))
          << dialog << " has no button \"" << does.toStdString() << '"';
        if (dialog != "openDialog") {
            auto* name =
              me.wait_for([&] { return me.shown_named(QStringLiteral("fileNameTextField")); },
                          "the name field");
            ASSERT_TRUE(test::run_qt_until([&] { return window->activeFocusItem() == name; },
                                           file_dialogs_shows))
              << dialog << " opened with the keys at "
              << (window->activeFocusItem() ? window->activeFocusItem()->metaObject()->className()
                                            : "nothing");
        }
    }
    // Goes into `sub` of the folder shown by a double-click on its entry.
    void browse_into(std::string const& sub)
    {
        me.double_click(me.wait_for([&] { return me.file_entry(QString::fromStdString(sub)); },
                                    sub + "'s entry"));
    }
    // The replace question shows; `answer` is "Yes" or "No".
    bool answer_replace(QString const& answer)
    {
        if (!test::run_qt_until([&] { return me.shown_button(QStringLiteral("Yes")) != nullptr; },
                                file_dialogs_shows)) {
            ADD_FAILURE() << "no question before replacing";
            return false;
        }
        click_button(answer);
        return true;
    }

    static file_dialogs_shared* shared;
    QQuickWindow* window = nullptr;
    ComposerApp* app = nullptr;
    test::person me;
};

file_dialogs_shared* file_dialogs_window::shared = nullptr;

// A name typed into a save dialog, accepted with Return or the accept
// button: a file it would write that exists is replaced only once the
// person said Yes, and a bundle or versions typed by name get their suffix.
TEST_F(file_dialogs_window, a_typed_name_writes_its_files_and_asks_before_replacing_one)
{
    struct row
    {
        char const* dialog;
        char const* typed;
        char const* existing; // a file there before, or none
        char const* answer;   // to the replace question, or none asked
        bool by_button;       // the accept button, else Return
        int versions = 1;
        std::set<std::string> written{}; // beside the song and the tone
    };
    std::vector<row> const rows{
        { "saveAsDialog", "other.zancomposer", "other.zancomposer", "No", false },
        { "saveAsDialog", "other.zancomposer", "other.zancomposer", "Yes", true },
        { "saveAsDialog", "new.zancomposer", nullptr, nullptr, false, 1, { "new.zancomposer" } },
        { "collectDialog", "other.zancomposer", "other.zancomposer", "No", true },
        { "collectDialog", "other.zancomposer", "other.zancomposer", "Yes", false },
        { "exportFileDialog",
          "piece1_bundle",
          nullptr,
          nullptr,
          false,
          1,
          { "piece1_bundle.zip" } },
        { "exportFileDialog", "piece1_bundle", "piece1_bundle.zip", "No", false },
        { "exportFileDialog", "piece1_bundle", "piece1_bundle.zip", "Yes", true },
        { "renderFileDialog",
          "gen.wav",
          nullptr,
          nullptr,
          false,
          3,
          { "gen_v1.wav", "gen_v2.wav", "gen_v3.wav" } },
        { "renderFileDialog", "gen.wav", "gen_v2.wav", "No", true, 3 },
        { "renderFileDialog",
          "gen.wav",
          "gen_v2.wav",
          "Yes",
          false,
          3,
          { "gen_v1.wav", "gen_v3.wav" } },
    };
    for (auto const& r : rows) {
        std::string const label = std::string{ r.dialog } + " " + r.typed + " " +
                                  (r.answer ? r.answer : "none") +
                                  (r.by_button ? " button" : " Return");
        SCOPED_TRACE(label);
        auto const folder = open_song();
        auto const song = folder / "song.zancomposer";
        std::string const dialog = r.dialog;
        auto const is_document = dialog == "saveAsDialog" || dialog == "collectDialog";
        if (r.existing) {
            if (is_document)
                write_other(folder / r.existing);
            else
                std::ofstream{ folder / r.existing } << "old";
        }
        auto const before = file_dialogs_names(folder);
        open_dialog(dialog, r.versions);
        me.type(r.typed);
        if (r.by_button)
            click_button(accept_label(dialog));
        else
            me.key(Qt::Key_Return);

        std::string const reply = r.answer ? r.answer : "";
        if (r.answer && !answer_replace(QString::fromLatin1(r.answer))) {
            end_row(label);
            continue;
        }
        if (reply == "No") {
            // Back in the dialog, to choose another name; nothing written.
            EXPECT_TRUE(
              test::run_qt_until([&] { return dialog_shown(r.dialog); }, file_dialogs_shows));
            click_button(QStringLiteral("Cancel"));
            EXPECT_TRUE(
              test::run_qt_until([&] { return !dialog_shown(r.dialog); }, file_dialogs_shows));
            test::run_qt_until([&] { return !app->hasCancellableWork(); });
            for (int i = 0; i < 5; ++i)
                test::run_qt_until_drawn(window, 2);
            EXPECT_EQ(file_dialogs_names(folder), before);
            if (is_document)
                EXPECT_EQ(tracks_in(folder / r.existing), 0u);
            else
                EXPECT_EQ(file_dialogs_bytes(folder / r.existing), "old");
            EXPECT_EQ(app->filePath(), window_files_url(song));
            end_row(label);
            continue;
        }
        auto expected = before;
        expected.insert(r.written.begin(), r.written.end());
        if (is_document) {
            auto const target = folder / r.typed;
            EXPECT_TRUE(test::run_qt_until([&] {
                return tracks_in(target) == 1u && app->filePath() == window_files_url(target) &&
                       !app->hasCancellableWork();
            }))
              << app->filePath().toString().toStdString() << "\n"
              << log();
            EXPECT_EQ(tracks_in(song), 1u);
        } else {
            EXPECT_TRUE(test::run_qt_until([&] {
                if (app->hasCancellableWork())
                    return false;
                for (auto const& name : expected)
                    if (!fs::exists(folder / name) || file_dialogs_bytes(folder / name) == "old")
                        return false;
                return true;
            }))
              << log();
            if (dialog == "exportFileDialog")
                EXPECT_EQ(file_dialogs_bytes(folder / "piece1_bundle.zip").substr(0, 2), "PK");
            else
                for (auto const* name : { "gen_v1.wav", "gen_v2.wav", "gen_v3.wav" }) {
                    SF_INFO info{};
                    auto* file = sf_open((folder / name).c_str(), SFM_READ, &info);
                    EXPECT_NE(file, nullptr) << name;
                    if (file)
                        sf_close(file);
                }
        }
        // Nothing more; collect copies audio from elsewhere into a folder
        // of its own.
        auto names = file_dialogs_names(folder);
        names.erase("collected");
        EXPECT_EQ(names, expected);
        end_row(label);
    }
}

// A document chosen in the list of Open, Save as or collect, by a double
// click or by a click then Return, once the person has typed a folder or
// browsed into it: it is opened or written, and the window goes on (Qt
// Quick's own dialog died when the load moved the folder of a dialog just
// accepted). Save as and collect ask before writing over it.
TEST_F(file_dialogs_window, a_document_chosen_in_the_list_after_typing_or_browsing_a_folder)
{
    struct row
    {
        char const* dialog;
        bool typed_folder; // else browsed into
        bool double_click; // else a click then Return
    };
    std::vector<row> rows;
    for (auto const* dialog : { "openDialog", "saveAsDialog", "collectDialog" })
        for (auto const typed : { true, false })
            for (auto const dbl : { true, false })
                rows.push_back({ dialog, typed, dbl });
    for (auto const& r : rows) {
        std::string const label = std::string{ r.dialog } +
                                  (r.typed_folder ? " typed" : " browsed") +
                                  (r.double_click ? " double-click" : " click+Return");
        SCOPED_TRACE(label);
        std::string const dialog = r.dialog;
        auto const folder = open_song();
        auto const docs = folder / "docs";
        fs::create_directories(docs);
        auto const target = docs / "b.zancomposer";
        if (dialog == "openDialog")
            model::save_document(target.string(),
                                 window_files_document(folder / "tone.wav"),
                                 {},
                                 model::document_location_none{});
        else
            write_other(target);
        // A file before it in the list, which a stray key would take.
        write_other(docs / "a.zancomposer");
        open_dialog(dialog);
        if (r.typed_folder)
            EXPECT_TRUE(me.type_folder(docs.string()));
        else
            browse_into("docs");
        auto* entry = me.wait_for([&] { return me.file_entry(QStringLiteral("b.zancomposer")); },
                                  "the document's entry");
        if (r.double_click)
            me.double_click(entry);
        else {
            me.click(entry);
            me.key(Qt::Key_Return);
        }
        if (dialog != "openDialog" && !answer_replace(QStringLiteral("Yes"))) {
            end_row(label);
            continue;
        }
        EXPECT_TRUE(test::run_qt_until([&] {
            return app->filePath() == window_files_url(target) && tracks_in(target) == 1u &&
                   !app->hasCancellableWork();
        }))
          << app->filePath().toString().toStdString() << "\n"
          << log();
        EXPECT_EQ(tracks_in(docs / "a.zancomposer"), 0u);
        // The window goes on drawing, and the dialog opens again where the
        // document now is.
        EXPECT_TRUE(test::run_qt_until_drawn(window, 4));
        if (dialog != "collectDialog") {
            open_dialog(dialog);
            auto* d = shared->object->findChild<QObject*>(QString::fromLatin1(r.dialog));
            EXPECT_EQ(d->property("currentFolder").toUrl().adjusted(QUrl::StripTrailingSlash),
                      window_files_url(docs));
            click_button(QStringLiteral("Cancel"));
            EXPECT_TRUE(
              test::run_qt_until([&] { return !dialog_shown(r.dialog); }, file_dialogs_shows));
        }
        end_row(label);
    }
}

// Audio › Add… takes several files in one go: picked by clicks with Ctrl
// and Shift at their painted entries or by the arrow keys and Ctrl+A, and
// accepted by the button or Return, or one double-clicked. They come in as
// one entry of the history, and the dialog opens again in their folder,
// first in the document's.
TEST_F(file_dialogs_window, audio_files_picked_with_ctrl_and_shift_come_in_at_once)
{
    // A click on the file's entry, or with no file a key.
    struct click
    {
        char const* file;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        Qt::Key key = Qt::Key_unknown;
    };
    struct row
    {
        char const* label;
        std::vector<click> clicks;
        char const* double_clicked; // taken alone, or none
        bool by_button;             // else Return
        std::set<std::string> added;
    };
    auto constexpr ctrl = Qt::ControlModifier;
    auto constexpr shift = Qt::ShiftModifier;
    std::vector<row> const rows{
        { "six_by_click_shift_and_ctrl",
          { { "a.wav" },
            { "d.wav", shift },
            { "f.wav", ctrl },
            { "g.wav", ctrl },
            { "e.wav", ctrl },
            { "g.wav", ctrl } },
          nullptr,
          true,
          { "a.wav", "b.wav", "c.wav", "d.wav", "e.wav", "f.wav" } },
        { "a_run_upward_by_return",
          { { "f.wav" }, { "b.wav", shift } },
          nullptr,
          false,
          { "b.wav", "c.wav", "d.wav", "e.wav", "f.wav" } },
        { "a_run_added_to_with_ctrl_and_shift",
          { { "g.wav" }, { "b.wav", ctrl }, { "d.wav", ctrl | shift } },
          nullptr,
          true,
          { "b.wav", "c.wav", "d.wav", "g.wav" } },
        { "a_run_by_the_arrows_with_shift",
          { { "e.wav" },
            { nullptr, {}, Qt::Key_Down },
            { nullptr, shift, Qt::Key_Down },
            { nullptr, shift, Qt::Key_Up },
            { nullptr, shift, Qt::Key_Up },
            { nullptr, shift, Qt::Key_Up } },
          nullptr,
          false,
          { "d.wav", "e.wav", "f.wav" } },
        // The folder among them is passed over.
        { "every_file_by_ctrl_a",
          { { "b.wav" }, { nullptr, ctrl, Qt::Key_A } },
          nullptr,
          true,
          { "a.wav", "b.wav", "c.wav", "d.wav", "e.wav", "f.wav", "g.wav" } },
        { "one_double_clicked", {}, "c.wav", false, { "c.wav" } },
    };
    auto const folder = open_song();
    auto const samples = folder / "samples";
    fs::create_directories(samples / "more");
    for (auto const* name : { "a.wav", "b.wav", "c.wav", "d.wav", "e.wav", "f.wav", "g.wav" })
        fs::copy_file(folder / "tone.wav", samples / name);
    std::ofstream{ samples / "notes.txt" } << "not audio";

    auto const added = [&] {
        std::set<std::string> names;
        for (auto const& [id, path] : model::visible_arrangement(app->store()->get()).audio_files)
            if (auto const* local = std::get_if<model::local_file_path>(&path))
                names.insert(fs::path{ local->path }.filename().string());
        names.erase("tone.wav");
        return names;
    };
    // The dialog is made as it first opens.
    auto const shown_folder = [&] {
        auto* d = shared->object->findChild<QObject*>(QStringLiteral("addAudioDialog"));
        return d ? d->property("currentFolder").toUrl() : QUrl{};
    };
    auto const open_add = [&] {
        EXPECT_TRUE(me.tab(QStringLiteral("audioTab")));
        me.click(me.wait_for([&] { return me.shown_named(QStringLiteral("addAudioButton")); },
                             "the Add… button"));
        EXPECT_TRUE(test::run_qt_until([&] { return dialog_shown("addAudioDialog"); }))
          << "Add… opened no dialog";
    };
    auto const entry = [&](char const* name) {
        return me.wait_for([&] { return me.file_entry(QString::fromLatin1(name)); },
                           std::string{ name } + "'s entry");
    };

    // Into the samples by a double-click, out by "..", and in again by
    // their folder typed.
    open_add();
    EXPECT_EQ(shown_folder(), window_files_url(folder));
    me.double_click(entry("samples"));
    EXPECT_TRUE(test::run_qt_until([&] { return shown_folder() == window_files_url(samples); }));
    me.click(me.shown_named(QStringLiteral("chooserUp")));
    EXPECT_TRUE(test::run_qt_until([&] { return shown_folder() == window_files_url(folder); }));
    me.type_into(me.shown_named(QStringLiteral("chooserFolder")), samples.string());
    for (auto const& r : rows) {
        SCOPED_TRACE(r.label);
        ASSERT_TRUE(test::run_qt_until([&] { return shown_folder() == window_files_url(samples); }))
          << shown_folder().toString().toStdString();
        // Only the audio files and the folder are listed.
        entry("a.wav");
        EXPECT_NE(me.file_entry(QStringLiteral("more")), nullptr);
        EXPECT_EQ(me.file_entry(QStringLiteral("notes.txt")), nullptr);
        for (auto const& c : r.clicks)
            if (c.file)
                me.click(entry(c.file), c.modifiers);
            else
                me.key(c.key, c.modifiers);
        if (r.double_clicked)
            me.double_click(entry(r.double_clicked));
        else if (r.by_button)
            EXPECT_TRUE(me.click_button(QStringLiteral("Add")));
        else
            me.key(Qt::Key_Return);
        EXPECT_TRUE(test::run_qt_until([&] { return added() == r.added; }))
          << added().size() << " added\n"
          << log();
        EXPECT_TRUE(test::run_qt_until([&] { return !dialog_shown("addAudioDialog"); }));
        // One undo takes them all back.
        me.key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(test::run_qt_until([&] { return added().empty(); }))
          << added().size() << " left after one undo";
        end_row(r.label);
        open_add();
    }
    EXPECT_TRUE(test::run_qt_until([&] { return shown_folder() == window_files_url(samples); }))
      << shown_folder().toString().toStdString();
    // Escape leaves it, adding nothing.
    me.key(Qt::Key_Escape);
    EXPECT_TRUE(test::run_qt_until([&] { return !dialog_shown("addAudioDialog"); }));
    EXPECT_TRUE(added().empty());
    end_row("last");
}

// The parent: an X server, the child on it, its verdict.
TEST(qml_file_dialogs_window, every_file_dialog_case_holds_in_a_real_window)
{
    test::run_window_cases(file_dialogs_env,
                           QStringLiteral("file_dialogs_window"),
                           QStringLiteral("file_dialogs_window.*"),
                           std::chrono::minutes{ 15 });
}

} // namespace
} // namespace zan::qml
