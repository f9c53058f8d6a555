/*
 * Checks Log, which installs itself as spdlog's default logger, writes a log.txt file and feeds
 * the same lines to the interface. A line may come from any thread; it goes to the file from
 * there, but reaches the content text and the row model only when the Qt event loop runs. The
 * tests cover both paths: where the file lies, how it starts over and what a killed run leaves in
 * it, then the signals and the caps on what is kept in memory. The default logger is global, so
 * the fixture puts the former one back.
 */
#include "model/app/session_files.hpp"
#include "qml/log_object.hpp"
#include "tests/qml/support/qml_fixture.hpp"
#include "tests/support/held_child.hpp"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QSignalSpy>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace zan::qml {
namespace {

namespace fs = std::filesystem;

model::session_id log_session(unsigned n)
{
    // The number fills the first group as eight hex digits, so different numbers give different
    // ids: 1 becomes 00000001-0000-4000-8000-000000000000.
    return model::session_id::from_string(fmt::format("{:08x}-0000-4000-8000-000000000000", n));
}

// Returns an empty string when the file cannot be opened, so a test can poll for a file that does
// not exist yet.
std::string read_text(fs::path const& path)
{
    std::ifstream in{ path };
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Keeps the default logger of the test program across a test that replaces it.
class qml_log : public testing::Test
{
  protected:
    qml_log()
      : previous_{ spdlog::default_logger() }
    {
    }
    // Runs before the members are destroyed, so the logger is restored while the scratch folder
    // still exists.
    ~qml_log() override { spdlog::set_default_logger(previous_); }

    test::xdg_scratch xdg;
    // Built from xdg.root, so it has to be declared after xdg.
    model::app_dirs dirs{ (xdg.root / "config").string(), (xdg.root / "data").string() };

  private:
    std::shared_ptr<spdlog::logger> previous_;
};

TEST_F(qml_log, the_file_goes_to_the_session_folder_only_for_a_fresh_session)
{
    struct row
    {
        const char* name;
        model::session_params session;
        bool in_session_folder;
    };
    // The first id is the last session and the second the current one. The session's folder is
    // used when there is a current id and it differs from the last; otherwise the log goes to the
    // data folder.
    std::vector<row> const rows{
        { "composer", { log_session(1), log_session(2) }, true },
        { "composer without a last session", { {}, log_session(2) }, true },
        { "player", { {}, {} }, false },
        { "session equal to the last", { log_session(2), log_session(2) }, false },
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        auto const folder =
          r.in_session_folder ? model::current_session_dir(dirs, r.session) : fs::path{ dirs.data };
        fs::create_directories(dirs.data);
        // In the rows that log to the data folder this is the very file Log opens, so the missing
        // old line shows that it was emptied.
        std::ofstream{ fs::path{ dirs.data } / "log.txt" } << "an old run\n";
        {
            Log log{ dirs, r.session };
            spdlog::info("first line");
            // An info line is not written out at once, so it is flushed before the file is read.
            spdlog::default_logger()->flush();
            EXPECT_TRUE(fs::exists(folder / "log.txt"));
            auto const text = read_text(folder / "log.txt");
            EXPECT_EQ(text.find("an old run"), std::string::npos) << "emptied at start";
            EXPECT_NE(text.find("[info] first line\n"), std::string::npos) << text;
        }
        // The next row must not find this one's files.
        fs::remove_all(dirs.data);
    }
}

// A long run's file starts over past its cap, its lines before kept in the
// previous file; it stays the file that marks the run's session in use.
TEST_F(qml_log, the_file_starts_over_past_its_cap_and_keeps_the_session_in_use)
{
    model::session_params const session{ log_session(1), log_session(2) };
    auto const folder = model::current_session_dir(dirs, session);
    Log log{ dirs, session };
    std::string const filling(1000, 'x');
    // Past the cap twice over.
    auto const count = static_cast<int>(2 * Log::file_cap / filling.size()) + 10;
    for (int n = 0; n < count; ++n)
        spdlog::info("{} {}", n, filling);
    auto const file = read_text(folder / "log.txt");
    auto const previous = read_text(folder / Log::previous_file_name);
    // The number of the line starting at `at`.
    auto const number_at = [](std::string const& text, std::size_t at) {
        // Skips the 7 characters of the level mark and reads up to the next space: a line with
        // "[info] 42 xxx" gives 42.
        auto const from = text.find("[info] ", at) + 7;
        return std::stoi(text.substr(from, text.find(' ', from) - from));
    };
    EXPECT_LE(file.size(), Log::file_cap);
    EXPECT_LE(previous.size(), Log::file_cap);
    // Together the two hold more than one cap, so starting over did not throw away the lines
    // before it.
    EXPECT_GT(file.size() + previous.size(), Log::file_cap);
    ASSERT_TRUE(file.ends_with(filling + "\n"));
    // The search starts before the final line end and so finds the one that closes the line
    // before; the last line begins right after it. Without such a line end, npos + 1 wraps to 0,
    // the start of the text.
    EXPECT_EQ(number_at(file, file.rfind('\n', file.size() - 2) + 1), count - 1);
    // The last line of the previous file and the first of the current one have neighbouring
    // numbers: none was lost or written twice at the change.
    EXPECT_EQ(number_at(previous, previous.rfind('\n', previous.size() - 2) + 1) + 1,
              number_at(file, 0))
      << "the lines follow on";
    EXPECT_TRUE(model::session_in_use(folder));
    // Delivers the lines still queued for the interface while the log exists.
    QCoreApplication::processEvents();
}

TEST_F(qml_log, lines_reach_content_on_the_gui_loop_a_message_each_then_content_once)
{
    Log log{ dirs, { {}, {} } };
    std::vector<std::string> seen;
    QObject::connect(
      &log, &Log::message, [&](QString text) { seen.push_back("message " + text.toStdString()); });
    QObject::connect(&log, &Log::contentChanged, [&](QString content) {
        seen.push_back("content " + content.toStdString());
    });
    auto* lines = log.lines();
    std::vector<std::pair<int, int>> inserted;
    QObject::connect(
      lines, &QAbstractItemModel::rowsInserted, [&](QModelIndex const&, int first, int last) {
          inserted.emplace_back(first, last);
      });

    std::thread worker{ [] { spdlog::info("from a worker"); } };
    // Joining before the next line is logged fixes the order of the two.
    worker.join();
    spdlog::warn("and the gui");
    EXPECT_TRUE(log.content().isEmpty()) << "nothing before the loop runs";
    EXPECT_TRUE(seen.empty());

    QCoreApplication::processEvents();
    // Two messages and one content signal: the lines waiting at the time are handed over as one
    // batch.
    ASSERT_EQ(seen.size(), 3u);
    auto const first = seen[0].substr(std::string{ "message " }.size());
    auto const second = seen[1].substr(std::string{ "message " }.size());
    EXPECT_TRUE(first.ends_with("[info] from a worker\n")) << first;
    EXPECT_TRUE(second.ends_with("[warning] and the gui\n")) << second;
    EXPECT_EQ(seen[2], "content " + first + second);
    EXPECT_EQ(log.content().toStdString(), first + second);

    // Both lines came as one insertion of two rows, without their line ends.
    ASSERT_EQ(inserted, (std::vector<std::pair<int, int>>{ { 0, 1 } }));
    EXPECT_EQ(lines->data(lines->index(0, 0), Qt::DisplayRole).toString().toStdString() + "\n",
              first);
    EXPECT_EQ(lines->data(lines->index(1, 0), Qt::DisplayRole).toString().toStdString() + "\n",
              second);
    // The role name is what a QML delegate uses to reach the text of its row.
    EXPECT_EQ(lines->roleNames().value(Qt::DisplayRole), QByteArray{ "line" });
}

TEST_F(qml_log, the_lines_keep_the_newest_up_to_their_cap)
{
    Log log{ dirs, { {}, {} } };
    auto* lines = log.lines();
    auto const numbered = [](int from, int count) {
        QStringList batch;
        for (int n = from; n < from + count; ++n)
            batch.append(QString::number(n) + "\n");
        return batch;
    };
    auto const row = [&](int r) {
        return lines->data(lines->index(r, 0), Qt::DisplayRole).toString();
    };
    // How many lines to add, how many rows must then be there, and the number in the oldest row
    // kept.
    struct step
    {
        int count;
        int rows;
        int first_kept;
    };
    // The steps below are worked out for this cap, so changing it stops the build here and not in
    // a puzzling row count.
    static_assert(LogLines::line_cap == 5000);
    // A batch below the cap, one that fills it past, one larger than the cap.
    int next = 0;
    for (auto const& s :
         { step{ 3000, 3000, 0 }, step{ 3000, 5000, 1000 }, step{ 10007, 5000, 11007 } }) {
        SCOPED_TRACE(s.count);
        // New spies in each step, so the counts below are for one append: a single insertion, and
        // a single removal once old rows have to go.
        QSignalSpy removals{ lines, &QAbstractItemModel::rowsRemoved };
        QSignalSpy insertions{ lines, &QAbstractItemModel::rowsInserted };
        log.append(numbered(next, s.count));
        next += s.count;
        ASSERT_EQ(lines->rowCount(), s.rows);
        EXPECT_EQ(row(0), QString::number(s.first_kept));
        EXPECT_EQ(row(s.rows - 1), QString::number(next - 1));
        EXPECT_EQ(insertions.count(), 1);
        EXPECT_EQ(removals.count(), s.first_kept > 0 ? 1 : 0);
    }
}

// The file of a run killed at once holds its last warning; lines below a
// warning reach it within seconds while the run goes on.
TEST_F(qml_log, a_killed_run_leaves_its_last_lines_in_the_file)
{
    struct row
    {
        char const* name;
        bool warning;
    };
    for (auto const r : { row{ "a warning", true }, row{ "an info line", false } }) {
        SCOPED_TRACE(r.name);
        auto const file = fs::path{ dirs.data } / "log.txt";
        auto const last =
          r.warning ? "[warning] the last warning\n" : "[info] the last info line\n";
        // The child is killed while it holds inside the block, so the destructor of its Log never
        // runs and cannot write out the rest. What the file has must have got there before.
        zan::test::held_child run{ [&](auto const& hold) {
            Log log{ dirs, { {}, {} } };
            spdlog::info("an info line first");
            if (r.warning)
                spdlog::warn("the last warning");
            else
                spdlog::info("the last info line");
            hold();
        } };
        ASSERT_TRUE(run.held()) << "the child logged";
        // Only the info line is waited for. A warning has to be in the file by the time the child
        // holds, so waiting would hide a late write.
        if (!r.warning) {
            EXPECT_TRUE(
              test::run_qt_until([&] { return read_text(file).find(last) != std::string::npos; },
                                 std::chrono::minutes{ 1 }))
              << "waited a minute for the line in the file: " << read_text(file);
        }
        run.kill();
        auto const text = read_text(file);
        EXPECT_NE(text.find("[info] an info line first\n"), std::string::npos) << text;
        EXPECT_NE(text.find(last), std::string::npos) << text;
        fs::remove_all(dirs.data);
    }
}

TEST_F(qml_log, an_unwritable_folder_fails_construction_with_the_logging_error)
{
    // A file where the data folder should be: no one can create a folder in it.
    fs::create_directories(xdg.root);
    std::ofstream{ dirs.data } << "a file";
    auto const before = spdlog::default_logger();
    EXPECT_THROW((Log{ dirs, { {}, {} } }), spdlog::spdlog_ex);
    // The same logger object as before: a constructor that throws must not have replaced it, as no
    // destructor would run to undo that.
    EXPECT_EQ(spdlog::default_logger(), before) << "nothing installed";
}

TEST_F(qml_log, a_line_after_destruction_reaches_standard_error)
{
    {
        Log log{ dirs, { {}, {} } };
        spdlog::info("while it lives");
    }
    testing::internal::CaptureStderr();
    // The default logger must stay usable after the Log is gone, since other objects may still log
    // while the program shuts down.
    spdlog::info("at teardown");
    auto const err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("at teardown"), std::string::npos) << err;
    // The line logged earlier was queued for a Log that no longer exists; running the loop now
    // must do no harm.
    QCoreApplication::processEvents();
}

TEST_F(qml_log, content_keeps_the_newest_whole_lines_up_to_its_cap)
{
    Log log{ dirs, { {}, {} } };
    // Lines of 100 characters, numbered, 2 MiB in all.
    auto const line_of = [](int n) {
        // Eight digits, 91 letters and the line end make 100 characters, so a position in the
        // content divides evenly into lines.
        return QString::asprintf("%08d", n) + QString(91, u'x') + "\n";
    };
    int const lines = 2 * (1 << 20) / 100;
    qsizetype largest = 0;
    QObject::connect(
      &log, &Log::contentChanged, [&](QString const& c) { largest = std::max(largest, c.size()); });
    for (int n = 0; n < lines; ++n)
        log.append(line_of(n));

    auto const content = log.content();
    // Content may grow past its cap by a step before it is cut, which saves cutting at every line.
    // A signal may show one more line of 100 on top.
    EXPECT_LE(largest, Log::content_cap + Log::content_trim_step + 100);
    EXPECT_LE(content.size(), Log::content_cap + Log::content_trim_step);
    // The cut falls at a line start, so up to one line less than the cap may be left.
    EXPECT_GE(content.size(), Log::content_cap - 100);
    EXPECT_EQ(content.size() % 100, 0) << "whole lines";
    EXPECT_TRUE(content.endsWith(line_of(lines - 1)));
    auto const first = content.left(8).toInt();
    // The number read from the first eight characters must rebuild the whole first line; a cut
    // inside a line would not match.
    EXPECT_EQ(content.left(100), line_of(first)) << "starts at a line start";
}

} // namespace
} // namespace zan::qml
