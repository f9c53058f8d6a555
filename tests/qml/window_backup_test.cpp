#include "qml/composer_app.hpp"
#include "qml/log.hpp"
#include "model/app/composer_app.hpp"
#include "model/app/session_files.hpp"
#include "tests/qml/window_files_fixture.hpp"
#include "tests/support/child_process.hpp"

#include <QAbstractItemModel>
#include <QQmlComponent>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The session's backup in the composer window: written while the document
// changes, and offered back after a run is killed.
namespace zan::qml {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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
    EXPECT_TRUE(run_until([&] { return backup_tracks() == 2u && !app.backupDue(); }, 60s));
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
        return test::run_qt_until([&] { return count() == before + 1; }, 30s);
    };
    auto const backed_up = [&] {
        return test::run_qt_until(
          [&] {
              auto const& s = app->store()->get().session;
              return !app->backupDue() && !s.busy && !s.pending && !s.pending_record;
          },
          60s);
    };
    if (row != "a new document") {
        ASSERT_TRUE(test::run_qt_until([&] { return !app->filePath().isEmpty() && count() == 1; }, 30s));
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
        ASSERT_TRUE(test::run_qt_until([&] { return count() == before - 1; }, 30s))
          << "the undo left " << count() << " tracks";
    }
    ASSERT_TRUE(backed_up());
    if (row == "during a save")
        app->save(app->filePath());
    if (row == "right after a save") {
        app->save(app->filePath());
        ASSERT_TRUE(test::run_qt_until(
          [&] { return app->log()->content().contains(QStringLiteral("success saving file")); }, 30s));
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
        EXPECT_TRUE(run_until([&] { return question->property("visible").toBool(); }, 5s));
        EXPECT_NE(find("restoreText")->property("text").toString().indexOf(QStringLiteral("newer")), -1);
        ASSERT_TRUE(answer(QStringLiteral("Restore")));
        if (!r.named) {
            // An Open right after the restore opens, once the restore is in.
            trigger("openAction");
            auto* dialog = find("openDialog");
            ASSERT_TRUE(run_until([&] { return dialog->property("visible").toBool(); }, 10s));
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
