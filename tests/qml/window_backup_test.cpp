#include "lib/flux/clock.hpp"
#include "model/app/composer_app.hpp"
#include "model/app/session_files.hpp"
#include "qml/arrangement_object.hpp"
#include "qml/composer_app_object.hpp"
#include "qml/history_object.hpp"
#include "qml/log_object.hpp"
#include "qml/player.hpp"
#include "tests/audio/rtaudio/jack_server.hpp"
#include "tests/qml/scene_item.hpp"
#include "tests/qml/support/person.hpp"
#include "tests/qml/window_files_fixture.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/file_size_limit.hpp"
#include "tests/support/sanitized.hpp"
#include "tests/support/wait_limit.hpp"

#include <QAbstractItemModel>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

// The session's backup in the composer window: written while the document
// changes, and offered back after a run is killed.
namespace zan::qml {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A change reaches the session's backup within the interval; nothing is
// written while nothing changes. The store waits on the test's clock.
TEST_F(window_files, a_change_is_backed_up_within_the_interval_and_idle_writes_nothing)
{
    flux::manual_clock clock;
    ComposerApp::set_clock(&clock);
    auto& app = composer();
    ComposerApp::set_clock(nullptr);
    auto const interval = app.store()->get().session.backup_interval;
    EXPECT_EQ(interval, model::default_backup_interval);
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
            return tracks_in(
              model::load_json<model::session_data>(folder() / model::session_record_name)
                .backup_path);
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
    // Two steps of the root, as frames run them: whatever the clock's tasks
    // dispatched has been reduced, and what that dispatched too.
    auto const stepped = [&] {
        app.step();
        app.step();
        return true;
    };
    // Whatever came due has been reduced, and nothing is being written.
    auto const settled = [&] {
        auto const& s = app.store()->get().session;
        return !s.backup_waiting && !s.busy && !s.pending;
    };
    ASSERT_TRUE(run_until([&] { return backup_tracks() == 1u; }));
    auto const idle = times();
    clock.advance(std::chrono::hours{ 1 });
    ASSERT_TRUE(stepped());
    ASSERT_TRUE(run_until(settled));
    EXPECT_EQ(times(), idle) << "written while nothing changed";

    click(test::scene_item(qobject_cast<QQuickWindow*>(window.get())->contentItem(),
                           QStringLiteral("addTrackButton")));
    ASSERT_TRUE(run_until([&] { return app.backupDue(); }));
    clock.advance(interval - 1ms);
    ASSERT_TRUE(stepped());
    EXPECT_TRUE(app.backupDue());
    EXPECT_EQ(backup_tracks(), 1u) << "written before the interval";
    clock.advance(1ms);
    EXPECT_TRUE(run_until([&] { return backup_tracks() == 2u && !app.backupDue(); }));
    EXPECT_EQ(tracks_in(song()), 1u) << "the backup is no save";
    clock.advance(std::chrono::hours{ 1 });
    ASSERT_TRUE(stepped());
    ASSERT_TRUE(run_until(settled));
    auto const after = times();
    clock.advance(std::chrono::hours{ 1 });
    ASSERT_TRUE(stepped());
    ASSERT_TRUE(run_until(settled));
    EXPECT_EQ(times(), after) << "written while nothing changed";

    // A run that closes says so: its backup is offered in the menu only.
    auto const closed = folder();
    window.reset();
    EXPECT_TRUE(fs::exists(closed / model::session_closed_name));
    auto& next = composer();
    EXPECT_TRUE(next.restorable());
    EXPECT_FALSE(next.restoreOffered());
    EXPECT_FALSE(dialog_shown("restoreQuestion"));
}

// How often the killed runs ask for a backup while a change waits.
constexpr auto backup_child_interval = 200ms;

// The clock both the killed run and its test read, in milliseconds.
long long backup_clock_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The run the backup tests kill: a composer window over the folders its
// parent made, which does what ZAN_BACKUP_CHILD names, says so with its
// track count, and runs on until killed. "a stream of edits" edits on
// instead, saying after each edit its number and the time on the clock.
TEST(window_backup_child, runs_until_killed)
{
    auto const* what = std::getenv("ZAN_BACKUP_CHILD");
    if (!what)
        GTEST_SKIP() << "started by the backup test only";
    std::string const row = what;
    auto const song = QString::fromUtf8(std::getenv("ZAN_BACKUP_CHILD_SONG"));
    // A row that spaces its edits past the history's merge window moves the
    // store's time itself; the others run on the store's own clock.
    flux::manual_clock moved_clock;
    bool const moves_time = row == "after an undo";
    ComposerApp::set_clock(moves_time ? &moved_clock : nullptr);
    ComposerApp::set_backup_interval(backup_child_interval);
    ComposerApp::set_command_line([&] {
        return row == "a new document" ? QStringList{ QStringLiteral("zan") }
                                       : QStringList{ QStringLiteral("zan"), song };
    });
    test::qml_engine engine;
    engine.engine.addImportPath(window_files_interface);
    QQmlComponent component{
        &engine.engine, QUrl::fromLocalFile(window_files_interface + "/Zan/Composer/Main.qml")
    };
    std::unique_ptr<QObject> window{ component.create() };
    ComposerApp::set_clock(nullptr);
    ASSERT_TRUE(window) << component.errorString().toStdString();
    auto* app = window->findChild<ComposerApp*>(QStringLiteral("composerApp"));
    ASSERT_TRUE(app && app->started());
    auto* quick = qobject_cast<QQuickWindow*>(window.get());
    ASSERT_TRUE(quick && QTest::qWaitForWindowExposed(quick, zan::test::qt_wait_limit));
    ASSERT_TRUE(QTest::qWaitForWindowActive(quick, zan::test::qt_wait_limit));
    auto* tracks = app->arrangement()->property("tracks").value<QAbstractItemModel*>();
    auto const count = [&] { return tracks ? tracks->rowCount() : -1; };
    // The edit is in the store once it shows; its backup is asked for then.
    // A person adds a track with the button below the last one.
    auto const edit = [&] {
        auto const before = count();
        test::person{ quick }.click(
          test::scene_item(quick->contentItem(), QStringLiteral("addTrackButton")));
        return test::run_qt_until([&] { return count() == before + 1; });
    };
    auto const keys = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(quick, key, modifiers);
    };
    auto const backed_up = [&] {
        return test::run_qt_until([&] {
            if (moves_time)
                moved_clock.advance(backup_child_interval);
            auto const& s = app->store()->get().session;
            return !app->backupDue() && !s.busy && !s.pending && !s.pending_record;
        });
    };
    auto const ready = [&] {
        std::printf("backup child ready %d\n", count());
        std::fflush(stdout);
    };
    if (row != "a new document") {
        ASSERT_TRUE(test::run_qt_until([&] { return !app->filePath().isEmpty() && count() == 1; }));
    }
    if (row == "a stream of edits") {
        // Odd edits add a track, even ones name the newest after themselves;
        // one in six is followed by an idle while longer than a backup takes,
        // where a backup that missed the burst's last edit would show.
        std::mt19937 random{ static_cast<std::uint32_t>(
          std::stoul(std::getenv("ZAN_BACKUP_CHILD_SEED"))) };
        ready();
        for (int n = 1;; ++n) {
            if (n % 2 == 1) {
                // Many tracks push the button out of the window: the stream
                // is the load on the backup, the kill is the act under test.
                auto const before = count();
                QMetaObject::invokeMethod(tracks, "add");
                ASSERT_TRUE(test::run_qt_until([&] { return count() == before + 1; }));
            } else {
                auto const name = QStringLiteral("edit %1").arg(n);
                auto* newest =
                  tracks->data(tracks->index(count() - 1, 0), tracks->roleNames().key("object"))
                    .value<QObject*>();
                QMetaObject::invokeMethod(newest, "changeName", Q_ARG(QString, name));
                ASSERT_TRUE(
                  test::run_qt_until([&] { return newest->property("name").toString() == name; }));
            }
            std::printf("edit %d %lld\n", n, backup_clock_ms());
            std::fflush(stdout);
            auto const idle =
              random() % 6 == 0 ? std::chrono::milliseconds{ 1000 + random() % 6000 } : 100ms;
            test::run_qt_until([] { return false; }, idle);
        }
    }
    if (row == "during a recording") {
        // A loaded machine makes the dummy server late; the stream runs all the same, later.
        ASSERT_TRUE(test::run_qt_until([&] { return app->audio_engine()->running(); }, 3min))
          << "the audio engine never ran";
        // Armed and started at the window's buttons, as a person does; the
        // take grows past a few seconds before the edit.
        auto* player = app->arrangement()->player();
        test::person{ quick }.click(
          test::scene_item(quick->contentItem(), QStringLiteral("armButton")));
        ASSERT_TRUE(
          test::run_qt_until([&] { return !player->player.track_selection.get().empty(); }))
          << "the track was not armed";
        test::person{ quick }.click(
          test::scene_item(quick->contentItem(), QStringLiteral("recordButton")));
        ASSERT_TRUE(test::run_qt_until(
          [&] { return player->recording() && player->playheadS() > 3.0; }, 3min))
          << "the take never reached 3 s";
    }
    ASSERT_TRUE(edit());
    if (row == "after an undo") {
        // Edits closer together than the history's merge window are one
        // entry, which one undo would take back whole.
        moved_clock.advance(1500ms);
        ASSERT_TRUE(edit());
        ASSERT_TRUE(backed_up());
        auto const before = count();
        keys(Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(test::run_qt_until([&] { return count() == before - 1; }))
          << "the undo left " << count() << " tracks";
    }
    ASSERT_TRUE(backed_up());
    // Kept until the kill: a profile with no room left.
    std::optional<zan::test::file_size_limit> full;
    if (row == "on a full profile") {
        std::printf("backup child backed up %d\n", count());
        std::fflush(stdout);
        full.emplace(1);
        ASSERT_TRUE(edit());
        // What the window tells the person, where they look.
        QString told;
        ASSERT_TRUE(test::run_qt_until([&] {
            auto* text = test::scene_item(quick->contentItem(), QStringLiteral("noticeText"));
            told = text && text->isVisible() ? text->property("text").toString() : QString{};
            return told.contains(QStringLiteral("backup"));
        }))
          << "the window never said the backup failed";
        std::printf("backup child told %s\n", told.toStdString().c_str());
        std::fflush(stdout);
    }
    if (row == "during a save")
        keys(Qt::Key_S, Qt::ControlModifier);
    if (row == "right after a save") {
        keys(Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(test::run_qt_until(
          [&] { return app->log()->content().contains(QStringLiteral("success saving file")); }));
    }
    ready();
    test::run_qt_until([] { return false; }, 10min);
}

// What a killed run was doing, and what the next start must make of it.
struct window_backup_row
{
    const char* what;
    bool named;
    // The file may hold the work, as the run saved it: no restore needed.
    bool saved;
    // On a device: the run's take is on disk beside its document.
    bool recording;
};

std::vector<window_backup_row> const window_backup_rows{
    { "a new document", false, false, false },
    { "an edit right after a load", true, false, false },
    { "after an undo", true, false, false },
    { "during a save", true, true, false },
    { "right after a save", true, true, false },
    { "during a recording", true, false, true },
};

// The frames of the longest sound in `folder`; 0 for none.
long long window_backup_longest_take(fs::path const& folder)
{
    long long longest = 0;
    std::error_code error;
    for (auto const& e : fs::directory_iterator{ folder, error }) {
        SF_INFO info{};
        if (auto* file = sf_open(e.path().c_str(), SFM_READ, &info)) {
            sf_close(file);
            longest = std::max(longest, static_cast<long long>(info.frames));
        }
    }
    return longest;
}

class window_files_backup : public window_files
{
  protected:
    // Runs the backup child that does `row` over a fresh song, handing
    // `done` each line it says (null after 100 ms of silence) until `done`
    // holds or a hang's bound has passed, then kills it.
    void kill_backup_child(char const* row,
                           std::uint32_t seed,
                           std::function<bool(std::string const*)> const& done)
    {
        fs::remove(song());
        model::save_document(
          song().string(), window_files_document(tone()), {}, model::document_location_none{});
        ::setenv("ZAN_BACKUP_CHILD", row, 1);
        ::setenv("ZAN_BACKUP_CHILD_SONG", song().c_str(), 1);
        ::setenv("ZAN_BACKUP_CHILD_SEED", std::to_string(seed).c_str(), 1);
        {
            zan::test::child_process child{
                { "/proc/self/exe", "--gtest_filter=window_backup_child.runs_until_killed" }
            };
            for (auto const until = std::chrono::steady_clock::now() + 5min;
                 std::chrono::steady_clock::now() < until;) {
                auto const line = child.line(100ms);
                if (done(line ? &*line : nullptr))
                    break;
            }
            child.signal_and_wait(SIGKILL);
        }
        for (auto const* name :
             { "ZAN_BACKUP_CHILD", "ZAN_BACKUP_CHILD_SONG", "ZAN_BACKUP_CHILD_SEED" })
            ::unsetenv(name);
    }
    // Kills the child doing `r` once it is ready, then starts again and
    // answers the restore question.
    void kill_and_restore(window_backup_row const& r)
    {
        SCOPED_TRACE(r.what);
        auto const other = xdg.root / "other.zancomposer";
        if (!fs::exists(other))
            fs::copy_file(song(), other);
        int tracks = -1;
        kill_backup_child(r.what, 0, [&](std::string const* line) {
            if (line && line->starts_with("backup child ready "))
                tracks = std::stoi(line->substr(19));
            return tracks >= 0;
        });
        ASSERT_GT(tracks, 0) << "the killed run never got ready";
        if (r.recording) {
            EXPECT_GE(window_backup_longest_take(song().parent_path() / "recordings"),
                      2 * settings.audio.sample_rate)
              << "less than 2 s of the take on disk";
        }

        auto& app = composer();
        // Start-up reads the sessions in the background.
        ASSERT_TRUE(run_until(
          [&] { return app.log()->content().contains(QStringLiteral("sessions read at start")); }));
        if (!app.restoreOffered()) {
            EXPECT_TRUE(r.saved) << "nothing offered";
            EXPECT_EQ(tracks_in(song()), static_cast<std::size_t>(tracks));
            EXPECT_FALSE(dialog_shown("restoreQuestion"));
            window.reset();
            return;
        }
        EXPECT_TRUE(run_until([&] { return dialog_shown("restoreQuestion"); }));
        EXPECT_NE(find("restoreText")->property("text").toString().indexOf(QStringLiteral("newer")),
                  -1);
        ASSERT_TRUE(answer(QStringLiteral("Restore")));
        if (!r.named) {
            // An Open right after the restore waits until the restore is in,
            // then asks about the restored work, which no file holds yet.
            me.key(Qt::Key_O, Qt::ControlModifier);
            ASSERT_TRUE(answer(QStringLiteral("Discard")));
            EXPECT_TRUE(run_until([&] { return dialog_shown("openDialog"); }));
            pick_file(other);
            EXPECT_TRUE(run_until([&] {
                return app.filePath() == window_files_url(other) && track_count(&app) == 1 &&
                       !app.restorable();
            }));
            EXPECT_EQ(app.log()->content().indexOf(
                        QStringLiteral("can't load document during session restore")),
                      -1);
        } else {
            EXPECT_TRUE(
              run_until([&] { return track_count(&app) == tracks && !app.restorable(); }));
            EXPECT_EQ(app.filePath(), window_files_url(song()));
        }
        window.reset();
    }
};

// A run killed mid-work: the next start offers its backup, and the restore
// brings the work back, or the file holds it.
TEST_F(window_files_backup, a_killed_run_s_work_comes_back_through_the_restore_question)
{
    write_settings();
    for (auto const& r : window_backup_rows)
        if (!r.recording)
            kill_and_restore(r);
}

// A backup that fails on a full profile is no backup: a kill then finds the
// last one written, whole, and the window had said that the backup failed.
TEST_F(window_files_backup,
       a_kill_after_a_failed_backup_on_a_full_profile_restores_the_last_backup_written)
{
    write_settings();
    int backed_up = -1;
    int tracks = -1;
    std::string told;
    kill_backup_child("on a full profile", 0, [&](std::string const* line) {
        if (line && line->starts_with("backup child backed up "))
            backed_up = std::stoi(line->substr(23));
        if (line && line->starts_with("backup child told "))
            told = line->substr(18);
        if (line && line->starts_with("backup child ready "))
            tracks = std::stoi(line->substr(19));
        return tracks >= 0;
    });
    ASSERT_GT(backed_up, 0) << "the killed run never backed up";
    ASSERT_EQ(tracks, backed_up + 1) << "the killed run never got ready";
    EXPECT_TRUE(told.starts_with("The session backup could not be written: ")) << told;
    EXPECT_NE(told.find("File too large"), std::string::npos) << told;

    auto& app = composer();
    ASSERT_TRUE(run_until(
      [&] { return app.log()->content().contains(QStringLiteral("sessions read at start")); }));
    ASSERT_TRUE(app.restoreOffered()) << "the last backup written is not offered";
    ASSERT_TRUE(answer(QStringLiteral("Restore")));
    EXPECT_TRUE(run_until([&] { return !app.restorable() && track_count(&app) == backed_up; }))
      << track_count(&app) << " tracks restored, " << backed_up << " backed up";
    EXPECT_EQ(app.filePath(), window_files_url(song()));
    EXPECT_EQ(tracks_in(song()), 1u) << "a restore is no save";
}

// The composer on a real device (the JACK server's dummy driver).
class window_files_backup_jack : public window_files_backup
{
  protected:
    zan::test::jack_server jack;
};

TEST_F(window_files_backup_jack, a_run_killed_while_recording_comes_back_and_leaves_its_take)
{
    ASSERT_TRUE(jack.ready()) << jack.problem();
    write_settings();
    for (auto const& r : window_backup_rows)
        if (r.recording)
            kill_and_restore(r);
}

// The edits a restored arrangement of the stream holds: the stream's first
// edits up to the count returned, checked to be the stream's own; -1 when
// the arrangement is no state the stream went through.
int window_backup_edits_in(model::arrangement const& a)
{
    auto const adds = static_cast<int>(a.track_order.size()) - 1;
    if (adds < 0)
        return -1;
    auto const name = [&](int i) {
        return a.tracks.at(a.track_order[static_cast<std::size_t>(i)]).name;
    };
    for (int i = 1; i < adds; ++i)
        if (name(i) != "edit " + std::to_string(2 * i))
            return -1;
    if (adds == 0)
        return 0;
    return name(adds) == "edit " + std::to_string(2 * adds) ? 2 * adds : 2 * adds - 1;
}

// Kills at random moments of a stream of edits: each time, the restore
// brings back every edit made longer ago than the backup interval and a
// margin for the save itself.
class window_files_kills : public window_files_backup
{};

TEST_F(window_files_kills, a_run_killed_at_random_moments_of_its_edits_loses_only_its_last_moments)
{
    // What one backup's save may take on a busy machine, many times what
    // this small document needs.
    constexpr auto margin = 5s;
    auto const* seed_text = std::getenv("ZAN_KILL_SEED");
    auto const seed =
      seed_text ? static_cast<std::uint32_t>(std::stoul(seed_text)) : std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed << " (ZAN_KILL_SEED repeats it)");
    std::printf("kill seed %u\n", seed);
    std::mt19937 random{ seed };
    write_settings();
    int most_edits_lost = 0;
    long long most_ms_lost = 0;
    auto const kills = zan::test::repeats(20, 5);
    for (int kill = 0; kill < kills; ++kill) {
        SCOPED_TRACE(testing::Message() << "kill " << kill);
        auto const child_seed = static_cast<std::uint32_t>(random());
        auto const after = std::uniform_int_distribution<long long>{ 0, 8000 }(random);
        // When each edit was made, and when the run was killed.
        std::vector<long long> made;
        std::optional<long long> kill_at;
        long long killed_at = 0;
        kill_backup_child("a stream of edits", child_seed, [&](std::string const* line) {
            if (line && line->starts_with("backup child ready "))
                kill_at = backup_clock_ms() + after;
            int n = 0;
            long long at = 0;
            if (line && std::sscanf(line->c_str(), "edit %d %lld", &n, &at) == 2 &&
                n == static_cast<int>(made.size()) + 1)
                made.push_back(at);
            killed_at = backup_clock_ms();
            return kill_at && killed_at >= *kill_at;
        });
        ASSERT_TRUE(kill_at) << "the killed run never got ready";
        auto const old = killed_at - std::chrono::duration_cast<std::chrono::milliseconds>(
                                       backup_child_interval + margin)
                                       .count();
        auto const owed = static_cast<int>(
          std::count_if(made.begin(), made.end(), [&](long long at) { return at < old; }));

        auto& app = composer();
        int restored = 0;
        ASSERT_TRUE(run_until(
          [&] { return app.log()->content().contains(QStringLiteral("sessions read at start")); }));
        if (app.restoreOffered()) {
            QSignalSpy loaded{ &app, &ComposerApp::documentLoaded };
            ASSERT_TRUE(answer(QStringLiteral("Restore")));
            ASSERT_TRUE(run_until([&] {
                return loaded.count() > 0 && !app.restorable() &&
                       app.filePath() == window_files_url(song());
            }));
            restored = window_backup_edits_in(model::visible_arrangement(app.store()->get()));
        } else {
            EXPECT_EQ(tracks_in(song()), 1u);
        }
        window.reset();
        EXPECT_GE(restored, owed) << made.size() << " edits made, the run killed " << after
                                  << " ms after it was ready";
        EXPECT_LE(restored, static_cast<int>(made.size()) + 1) << "not the stream's own";
        auto const lost =
          static_cast<int>(made.size()) - std::min(restored, static_cast<int>(made.size()));
        auto const lost_ms =
          lost > 0 ? killed_at - made[made.size() - static_cast<std::size_t>(lost)] : 0;
        std::printf("kill %d: %zu edits made, %d owed, %d restored; %d lost, the oldest made %lld "
                    "ms before the kill\n",
                    kill,
                    made.size(),
                    owed,
                    restored,
                    lost,
                    lost_ms);
        most_edits_lost = std::max(most_edits_lost, lost);
        most_ms_lost = std::max(most_ms_lost, lost_ms);
    }
    std::printf("over %d kills: at most %d edits lost, the oldest made %lld ms before its kill\n",
                kills,
                most_edits_lost,
                most_ms_lost);
    RecordProperty("most_edits_lost", most_edits_lost);
    RecordProperty("most_ms_lost", static_cast<int>(most_ms_lost));
}

} // namespace
} // namespace zan::qml
