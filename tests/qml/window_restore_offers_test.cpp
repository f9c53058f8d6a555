#include "model/app/session_files.hpp"
#include "model/document/document_io.hpp"
#include "qml/composer_app_object.hpp"
#include "qml/log_object.hpp"
#include "tests/qml/scene_item.hpp"
#include "tests/qml/window_files_fixture.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/wait_limit.hpp"

#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// Several runs ended without closing, each with work its file lacks: the
// start's question lists them all, and a person goes through them over
// several starts. Each stays offered, with its document and the time of its
// backup, until it is restored or discarded.
namespace zan::qml {
namespace {

namespace fs = std::filesystem;

// A crashed run: its id, the document it had open (none for a new one), the
// tracks its backup holds, and when the backup was written (seconds since
// the epoch, at minute `minute` of an hour in any time zone).
struct crashed_run
{
    char const* id;
    char const* document;
    int tracks;
    std::int64_t written;
    int minute;
};

class window_restore_offers : public window_files
{
  protected:
    // The run's backup, written as the run wrote it, then dated.
    void leave(crashed_run const& run)
    {
        auto const original = run.document ? xdg.root / run.document : fs::path{};
        if (run.document && !fs::exists(original)) {
            fs::create_directories(original.parent_path());
            fs::copy_file(song(), original);
        }
        auto work = window_files_document(tone());
        for (int n = 1; n < run.tracks; ++n) {
            auto const id =
              model::track_id{ util::uuid{ { 0xe0, static_cast<std::uint64_t>(n) } } };
            work.arrangement.tracks =
              work.arrangement.tracks.insert(model::track{ .id = id, .name = "more" });
            work.arrangement.track_order = work.arrangement.track_order.push_back(id);
        }
        auto const record = model::write_session_files(
          xdg.data() / "sessions" / (std::string{ run.id } + model::session_extension),
          work,
          { run.id, original.string(), {}, {}, {} });
        fs::last_write_time(record.backup_path,
                            std::chrono::file_clock::from_sys(
                              std::chrono::sys_seconds{ std::chrono::seconds{ run.written } }));
    }

    // A start: the window once its start-up has read the sessions.
    ComposerApp& start()
    {
        window.reset();
        auto& app = composer();
        EXPECT_TRUE(run_until(
          [&] { return app.log()->content().contains(QStringLiteral("sessions read at start")); }));
        return app;
    }

    // Delegates are items of the scene, not children of their view's object.
    QQuickItem* named(QString const& name)
    {
        if (auto* found = window->findChild<QQuickItem*>(name))
            return found;
        return test::scene_item(qobject_cast<QQuickWindow*>(window.get())->contentItem(), name);
    }
    bool asking()
    {
        auto* question = window->findChild<QObject*>(QStringLiteral("restoreQuestion"));
        return question && question->property("opened").toBool();
    }
    // What the open question lists, top to bottom, as it reads.
    std::vector<std::string> listed()
    {
        std::vector<std::string> out;
        for (int i = 0;; ++i) {
            auto* label = named(QStringLiteral("restoreOffer%1").arg(i));
            if (!label || !label->isVisible())
                return out;
            out.push_back(label->property("text").toString().toStdString());
        }
    }
    // The row of the list that names `document`; -1 for none.
    int row_of(std::string const& document)
    {
        auto const rows = listed();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].starts_with(document + " \u2014 "))
                return static_cast<int>(i);
        return -1;
    }
    // A click on the button once it shows where it stays (past the
    // question's opening).
    void press(QString const& name)
    {
        QQuickItem* button = nullptr;
        QPointF at;
        int still = 0;
        ASSERT_TRUE(run_until([&] {
            button = named(name);
            if (!button || !button->isVisible() || button->width() <= 0)
                return false;
            auto const now = test::scene_rect(button).center();
            still = now == at ? still + 1 : 0;
            at = now;
            return still >= 3;
        }))
          << name.toStdString() << " never showed";
        click(button);
    }
    // The restore has run its course: this run holds the crashed run's work
    // from now on, and the crashed run is offered no more.
    bool taken_up(ComposerApp* app, crashed_run const& run)
    {
        return run_until([&] {
            return !app->restorable() &&
                   fs::exists(xdg.data() / "sessions" /
                              (std::string{ run.id } + model::session_extension) /
                              model::session_dismissed_name);
        });
    }
    void press_in_row(char const* button, std::string const& document)
    {
        auto const row = row_of(document);
        ASSERT_GE(row, 0) << document << " is not offered";
        press(QString::fromLatin1(button) + QString::number(row));
    }
    // The question is open and lists these documents in this order, each
    // with the minute of its backup's time.
    void expect_offered(std::vector<crashed_run> const& runs)
    {
        ASSERT_TRUE(run_until([&] { return asking(); })) << "no question asked";
        ASSERT_TRUE(run_until([&] { return listed().size() == runs.size(); }))
          << ::testing::PrintToString(listed());
        auto const rows = listed();
        for (std::size_t i = 0; i < runs.size(); ++i) {
            auto const name =
              runs[i].document ? std::string{ runs[i].document } : std::string{ "A new document" };
            EXPECT_TRUE(rows[i].starts_with(name + " \u2014 ")) << rows[i];
            char minute[4];
            std::snprintf(minute, sizeof minute, ":%02d", runs[i].minute);
            EXPECT_NE(rows[i].find(minute), std::string::npos)
              << rows[i] << " shows no time of " << minute;
        }
        auto const text = find("restoreText")->property("text").toString().toStdString();
        if (runs.size() > 1) {
            EXPECT_NE(text.find(std::to_string(runs.size()) + " sessions"), std::string::npos)
              << text;
        }
    }
};

TEST_F(window_restore_offers, each_crashed_run_stays_offered_until_restored_or_discarded)
{
    // Newest first: the song's (14 March 2026, 15:09 UTC), a new document's
    // (13 March, 14:27), another document's (12 March, 13:41).
    crashed_run const song_run{
        "0000000a-0000-4000-8000-000000000001", "song.zancomposer", 3, 1773500940, 9
    };
    crashed_run const new_run{ "0000000a-0000-4000-8000-000000000002", nullptr, 2, 1773412020, 27 };
    crashed_run const other_run{
        "0000000a-0000-4000-8000-000000000003", "other.zancomposer", 4, 1773322860, 41
    };
    for (auto const& run : { song_run, new_run, other_run })
        leave(run);
    write_settings();

    // Not now: every run is offered again at the next start.
    start();
    expect_offered({ song_run, new_run, other_run });
    press(QStringLiteral("notNowButton"));
    EXPECT_TRUE(run_until([&] { return !dialog_shown("restoreQuestion"); }));
    auto* app = &start();
    expect_offered({ song_run, new_run, other_run });

    // Discarded: gone from the list at once, the question still open for
    // the others; then one of them restored.
    press_in_row("discardButton", "A new document");
    EXPECT_TRUE(run_until([&] { return listed().size() == 2u; }))
      << ::testing::PrintToString(listed());
    expect_offered({ song_run, other_run });
    press_in_row("restoreButton", "other.zancomposer");
    auto const other = xdg.root / "other.zancomposer";
    EXPECT_TRUE(run_until(
      [&] { return app->filePath() == window_files_url(other) && track_count(app) == 4; }))
      << app->filePath().toString().toStdString() << ", " << track_count(app) << " tracks";
    EXPECT_TRUE(run_until([&] { return !dialog_shown("restoreQuestion"); }));
    EXPECT_TRUE(taken_up(app, other_run));
    EXPECT_EQ(tracks_in(other), 1u) << "a restore is no save";

    // What is left stays offered, Not now or not, until restored.
    for (bool const restore : { false, true }) {
        app = &start();
        expect_offered({ song_run });
        if (!restore) {
            press(QStringLiteral("notNowButton"));
            continue;
        }
        press_in_row("restoreButton", "song.zancomposer");
        EXPECT_TRUE(run_until(
          [&] { return app->filePath() == window_files_url(song()) && track_count(app) == 3; }))
          << app->filePath().toString().toStdString() << ", " << track_count(app) << " tracks";
        EXPECT_TRUE(taken_up(app, song_run));
    }
    app = &start();
    EXPECT_FALSE(app->restoreOffered());
    EXPECT_FALSE(dialog_shown("restoreQuestion"));
}

// Two instances on one profile: the first, a process of its own holding its
// session, has backed up its work on the song. The second window asks
// nothing and offers no File > Restore session, so that live work is never
// taken; once the first is killed, the next start offers its last backup and
// restores it.
TEST_F(window_restore_offers, a_running_instances_work_is_offered_only_once_it_has_died)
{
    crashed_run const live{
        "0000000b-0000-4000-8000-000000000001", "song.zancomposer", 2, 1773500940, 9
    };
    auto const folder =
      xdg.data() / "sessions" / (std::string{ live.id } + model::session_extension);
    fs::create_directories(folder);
    zan::test::child_process instance{ { ZAN_SESSION_WRITER, folder.string(), live.id, "hold" } };
    ASSERT_EQ(instance.line(zan::test::wait_limit), "holding");
    leave(live);
    write_settings();

    auto* app = &start();
    me.frames();
    EXPECT_FALSE(asking());
    EXPECT_FALSE(find("restoreAction")->property("enabled").toBool());

    // The first instance works on, backs it up, and is killed.
    crashed_run const last{ live.id, live.document, 3, 1773501000, 10 };
    leave(last);
    instance.signal_and_wait(SIGKILL);

    app = &start();
    expect_offered({ last });
    press_in_row("restoreButton", "song.zancomposer");
    EXPECT_TRUE(run_until(
      [&] { return app->filePath() == window_files_url(song()) && track_count(app) == 3; }))
      << app->filePath().toString().toStdString() << ", " << track_count(app) << " tracks";
    EXPECT_TRUE(taken_up(app, last));
}

// Two runs of one document name in two folders, one name longer than the
// question is wide: each offer reads its whole name and its own folder.
TEST_F(window_restore_offers, offers_of_one_name_in_two_folders_tell_apart)
{
    std::string const long_name =
      "a song with a name much longer than the question is wide, take 12.zancomposer";
    auto const in_b = "b/" + long_name;
    crashed_run const a_run{
        "0000000b-0000-4000-8000-000000000001", "a/song.zancomposer", 2, 1773500940, 9
    };
    crashed_run const b_run{
        "0000000b-0000-4000-8000-000000000002", "b/song.zancomposer", 2, 1773412020, 27
    };
    crashed_run const long_run{
        "0000000b-0000-4000-8000-000000000003", in_b.c_str(), 2, 1773322860, 41
    };
    for (auto const& run : { a_run, b_run, long_run })
        leave(run);
    write_settings();
    start();
    ASSERT_TRUE(run_until([&] { return asking() && listed().size() == 3u; }))
      << ::testing::PrintToString(listed());
    ASSERT_TRUE(test::run_qt_until_drawn(qobject_cast<QQuickWindow*>(window.get()), 4));
    std::vector<std::string> folders;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto* name = named(QStringLiteral("restoreOffer%1").arg(i));
        auto* folder = named(QStringLiteral("restoreOfferFolder%1").arg(i));
        ASSERT_TRUE(name && folder && folder->isVisible());
        EXPECT_FALSE(name->property("truncated").toBool());
        EXPECT_LE(name->property("contentWidth").toReal(), name->width() + 0.5)
          << "the name runs past its place";
        folders.push_back(folder->property("text").toString().toStdString());
    }
    EXPECT_TRUE(listed()[0].starts_with("song.zancomposer \u2014 ")) << listed()[0];
    EXPECT_TRUE(listed()[1].starts_with("song.zancomposer \u2014 ")) << listed()[1];
    EXPECT_TRUE(listed()[2].starts_with(long_name + " \u2014 ")) << listed()[2];
    EXPECT_TRUE(folders[0].ends_with("/a") && folders[1].ends_with("/b") &&
                folders[2].ends_with("/b"))
      << ::testing::PrintToString(folders);
}

} // namespace
} // namespace zan::qml
