/*
 * Starts the built launcher as a separate process and judges it from outside, by its exit code,
 * its output, its memory mappings and the files it leaves. A test makes a launcher_bundle, writes
 * QML into it, and hands it to run_launcher, which waits for the program to end, or to
 * run_launcher_until, which ends it once a text shows. The QML reports through console.log, so the
 * text searched for in the output has to match what those snippets print. Files, links and
 * settings must be in place before the run. The home folder lies inside the bundle, so two runs on
 * one bundle share settings, while another bundle starts afresh.
 */
#include "model/app/json_file.hpp"
#include "model/app/settings.hpp"
#include "tests/launcher/launcher_documents.hpp"
#include "tests/support/file_bytes.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// A bundle of the built application with a Main.qml of the test's own: a copy
// of the executable (the bundle's folders are found from the executable's real
// place), the rest linked from the build tree.
class launcher_bundle
{
  public:
    // Builds the folder tree first, because neither QFile::copy nor QFile::link creates missing
    // parent folders. No Main.qml is written here: a test that wants an interface adds it with
    // write_main or write_player, and one that wants the load to fail leaves it out.
    launcher_bundle()
    {
        auto const build = QStringLiteral(ZAN_BUILD_DIR);
        auto const root = QDir{ dir_.path() };
        root.mkpath(QStringLiteral("bin"));
        // Zan is a real folder of the bundle and only Core inside it is a link, so write_main and
        // write_player put their files here and not through a link into the build tree.
        root.mkpath(QStringLiteral("Resources/qml/Zan/Composer"));
        root.mkpath(QStringLiteral("runtime"));
        // The folder becomes XDG_RUNTIME_DIR, which by the XDG convention belongs to its user
        // alone with mode 0700. Qt checks these permissions.
        QFile::setPermissions(path(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::copy(QStringLiteral(ZAN_LAUNCHER), executable());
        QFile::link(build + QStringLiteral("/Frameworks"),
                    root.filePath(QStringLiteral("Frameworks")));
        QFile::link(build + QStringLiteral("/Resources/qml/Zan/Core"),
                    root.filePath(QStringLiteral("Resources/qml/Zan/Core")));
        QFile::link(build + QStringLiteral("/Resources/python"),
                    root.filePath(QStringLiteral("Resources/python")));
        // Tests take this link away to break the interpreter's home. QFile::remove on a link
        // deletes the link and leaves the build's folder as it is.
        QFile::link(build + QStringLiteral("/Resources/lib"),
                    root.filePath(QStringLiteral("Resources/lib")));
    }

    // Joins names only and checks nothing on disk, so it also serves for files that are yet to be
    // made or are meant to be absent.
    QString path(QString const& relative) const { return QDir{ dir_.path() }.filePath(relative); }
    QString executable() const { return path(QStringLiteral("bin/zan")); }
    QString main_qml() const { return path(QStringLiteral("Resources/qml/Zan/Composer/Main.qml")); }
    QString player_qml() const { return path(QStringLiteral("Resources/qml/Zan/Player/Main.qml")); }

    void write_main(QByteArray const& text) const { write(main_qml(), text); }
    // Makes the player's folder itself, since the constructor makes only the composer's. A bundle
    // on which this was not called has no player interface at all.
    void write_player(QByteArray const& text) const
    {
        QDir{}.mkpath(QFileInfo{ player_qml() }.path());
        write(player_qml(), text);
    }

  private:
    // Returns void because ASSERT_TRUE leaves the function with a plain return. A failed open
    // therefore ends this helper and marks the test as failed, but the calling test goes on. The
    // QFile closes at the end of the scope, so the text is on disk before a launcher starts.
    static void write(QString const& where, QByteArray const& text)
    {
        QFile file{ where };
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // Owns the whole tree and deletes it with the bundle, so the bundle must outlive its runs and
    // the checks on files inside it. Deleting removes the links, not the build folders they point
    // to.
    QTemporaryDir dir_;
};

// What one complete run left behind. Check finished before trusting the other fields, as a run cut
// short by the time bound fills them too.
struct launcher_run
{
    // Stays -1 for a program that did not end normally, for example one ended by a signal, which
    // keeps a crash apart from an exit with 1.
    int exit_code = -1;
    bool finished = false;
    std::string out;
    std::string err;
    // Wall time from just before the start until the wait ended, so the start of the process
    // counts too.
    std::chrono::milliseconds took{};
};

// Runs the bundle's executable from another working folder, offscreen, with
// the given variables over a plain environment.
QProcessEnvironment launcher_environment(launcher_bundle const& bundle,
                                         QProcessEnvironment const& extra)
{
    // Starts from the environment of the test process and takes out what would steer the launcher,
    // its libraries or Python. The removal comes before the insertion of extra, so a test can
    // still set APPDIR or LD_LIBRARY_PATH itself.
    auto env = QProcessEnvironment::systemEnvironment();
    for (auto const* name :
         { "APPDIR", "LD_LIBRARY_PATH", "ZAN_PROFILE", "PYTHONHOME", "PYTHONPATH" })
        env.remove(QString::fromLatin1(name));
    // With the offscreen platform and the software renderer, windows are shown and frames drawn
    // without a display or a graphics card.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    // Tests look for settings under home/.config and for data under home/.local/share in the
    // bundle, so this value and those paths must change together.
    env.insert(QStringLiteral("HOME"), bundle.path(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), bundle.path(QStringLiteral("runtime")));
    // Comes last, because inserting an environment overwrites variables of the same name: a test's
    // own value wins over the ones set above.
    env.insert(extra);
    return env;
}

// `in_child` runs in the child between its fork and the start of the
// executable, to set what a process inherits.
launcher_run run_launcher(launcher_bundle const& bundle,
                          QStringList const& arguments,
                          QProcessEnvironment extra = {},
                          std::function<void()> in_child = {})
{
    QProcess process;
    process.setProcessEnvironment(launcher_environment(bundle, extra));
    // An empty function means that nothing is to be done in the child. A given one must be set
    // before start, since the fork happens there.
    if (in_child)
        process.setChildProcessModifier(in_child);
    // A working folder outside the bundle, so a launcher that looked for its resources relative to
    // the current folder would fail these tests.
    process.setWorkingDirectory(QDir::tempPath());
    auto const start = std::chrono::steady_clock::now();
    process.start(bundle.executable(), arguments);
    launcher_run run;
    // Only a hang takes this long, however loaded the machine.
    run.finished = process.waitForFinished(180000);
    run.took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
    // The second wait collects the killed process, so that its exit status and last output are
    // settled before they are read below. A kill counts as a crash exit, which gives exit_code -1.
    if (!run.finished)
        process.kill(), process.waitForFinished();
    // An exit code means something only after a normal exit: a program that returns 1 gives 1, one
    // ended by a signal gives -1.
    run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // QProcess gathers both channels in memory while it waits, so a program that writes a lot does
    // not block on a full pipe, and everything can be read here at the end.
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

// What run_launcher_until saw: the output so far, whether the text showed
// while the program still ran, and the program's mappings then.
struct launcher_until
{
    std::string out;
    // True only if the text was found and the process was still running when checked. A program
    // that logs the text and ends straight away may leave this false.
    bool ran_on = false;
    // The content of /proc/<pid>/maps, which names the shared libraries mapped into the process.
    // It stays empty when ran_on is false or the file could not be opened.
    std::string mappings;
};

// Runs the bundle's executable as run_launcher does, its two outputs in one
// as written, until `text` shows in them; then reads its mappings and ends it.
launcher_until run_launcher_until(launcher_bundle const& bundle, std::string const& text)
{
    QProcess process;
    process.setProcessEnvironment(launcher_environment(bundle, {}));
    // Merged, so that the search need not know which of the two channels carries the text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(QDir::tempPath());
    process.start(bundle.executable(), {});
    launcher_until run;
    auto const until = std::chrono::steady_clock::now() + std::chrono::minutes{ 3 };
    // Three ways out: the text has shown, three minutes have passed, or the program has ended by
    // itself. The line after the loop tells them apart.
    while (run.out.find(text) == std::string::npos && std::chrono::steady_clock::now() < until &&
           process.state() != QProcess::NotRunning) {
        // Returns as soon as output arrives and after one second at the latest. Its result is not
        // needed, because the loop condition decides anew each time.
        process.waitForReadyRead(1000);
        // Output is appended and searched as a whole, so a text that arrives split over two reads
        // is still found.
        run.out += process.readAll().toStdString();
    }
    run.ran_on = run.out.find(text) != std::string::npos && process.state() == QProcess::Running;
    if (run.ran_on) {
        // Must be read before the kill below, because the entry under /proc goes away with the
        // process.
        QFile maps{ QStringLiteral("/proc/%1/maps").arg(process.processId()) };
        if (maps.open(QIODevice::ReadOnly))
            run.mappings = maps.readAll().toStdString();
    }
    // The window given to this function need not quit by itself, so ending it by force is the
    // regular way out and no exit code is reported.
    process.kill();
    process.waitForFinished();
    // Picks up what was written between the last read and the end, so that a failure message shows
    // the complete output.
    run.out += process.readAll().toStdString();
    return run;
}

// Counts overlapping matches too, as each search starts one character after the last hit: "aa" is
// found twice in "aaa". The searched texts here cannot overlap themselves.
std::size_t count_of(std::string const& text, std::string const& part)
{
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A window that logs once it is shown and quits then.
constexpr auto shown_then_quit = R"(
import QtQuick
import QtQuick.Window
Window {
    width: 320; height: 200; visible: true
    onVisibleChanged: if (visible) { console.log("shown"); Qt.quit() }
    Component.onCompleted: if (visible) { console.log("shown"); Qt.quit() }
}
)";

TEST(launcher_process, loads_the_bundles_interface_runs_the_loop_and_returns_its_result)
{
    launcher_bundle bundle;
    bundle.write_main(shown_then_quit);
    auto const run = run_launcher(bundle, {});
    ASSERT_TRUE(run.finished) << run.out << run.err;
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    auto const all = run.out + run.err;
    // Asks for presence and not for a number, since the window has two handlers that log when it
    // is visible and both may fire. The "debug: " in front comes from the launcher, not from the
    // QML.
    EXPECT_NE(all.find("debug: shown"), std::string::npos) << all;
    EXPECT_EQ(all.find("ERROR"), std::string::npos) << all;
}

TEST(launcher_process, the_core_plugin_loads_from_the_bundles_frameworks)
{
    // GTEST_SKIP returns from the test, so a tree built without the plugin reports a skipped test
    // instead of a failed one.
    if (!QFile::exists(QStringLiteral(ZAN_BUILD_DIR "/Frameworks/libzan_core_plugin.so")))
        GTEST_SKIP() << "the core plugin is not built in this tree";
    launcher_bundle bundle;
    // An import that cannot be resolved makes the whole file fail to load, so reaching "shown"
    // proves that the module was found and its plugin loaded.
    bundle.write_main(QByteArray{ "import Zan.Core 1.0\n" } + shown_then_quit);
    auto const run = run_launcher(bundle, {});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_NE((run.out + run.err).find("debug: shown"), std::string::npos) << run.out << run.err;
}

TEST(launcher_process, the_profile_option_is_filtered_or_refused_with_the_help)
{
    launcher_bundle bundle;
    bundle.write_main(shown_then_quit);

    // The filter lowers capitals and drops the underscore: "Default_1" becomes "default1", the
    // name expected in the brackets below.
    auto const valid = run_launcher(bundle, { QStringLiteral("-p"), QStringLiteral("Default_1") });
    EXPECT_EQ(valid.exit_code, 0) << valid.out << valid.err;
    EXPECT_NE((valid.out + valid.err).find("profile: [default1]"), std::string::npos)
      << valid.out << valid.err;

    // The filter leaves nothing of three dashes, and an empty name is refused with 1 instead of
    // falling back to some default.
    auto const invalid = run_launcher(bundle, { QStringLiteral("-p"), QStringLiteral("---") });
    EXPECT_EQ(invalid.exit_code, 1);
    // The check is on the start of standard output, so nothing may be printed there before the
    // error, and the usage must follow after one empty line.
    EXPECT_TRUE(invalid.out.starts_with("ERROR: invalid value '---' for profile\n\nUsage: "))
      << invalid.out;
    EXPECT_NE(invalid.out.find("-p, --profile <profile>"), std::string::npos) << invalid.out;
}

TEST(launcher_process, help_and_version_print_and_end_with_zero)
{
    // No interface is written into this bundle, so both options must be answered without loading
    // one. A load would fail and end with 1.
    launcher_bundle bundle;
    auto const help = run_launcher(bundle, { QStringLiteral("--help") });
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("Zantor composer\n"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("The name of the profile (only alphanumeric, lower"),
              std::string::npos);

    auto const version = run_launcher(bundle, { QStringLiteral("--version") });
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_TRUE(version.out.starts_with("composer v")) << version.out;
}

TEST(launcher_process, a_relocated_installation_runs_again_once_with_its_library_folder)
{
    launcher_bundle bundle;
    bundle.write_main(shown_then_quit);
    auto const appdir = bundle.path(QStringLiteral("app"));
    // The library folder is the APPDIR value with /usr/lib behind it, and the launcher logs it
    // when it starts itself again.
    auto const line = "adding workaround lib path: " + appdir.toStdString() + "/usr/lib";

    QProcessEnvironment fresh;
    fresh.insert(QStringLiteral("APPDIR"), appdir);
    fresh.insert(QStringLiteral("LD_LIBRARY_PATH"), QStringLiteral("/nowhere"));
    auto const first = run_launcher(bundle, {}, fresh);
    EXPECT_EQ(first.exit_code, 0) << first.out << first.err;
    // The program started again writes to the same pipes, so both starts are counted together.
    // Exactly one line means that the first start added the folder and the second found it in
    // place; two or more would mean that it kept on restarting.
    EXPECT_EQ(count_of(first.out + first.err, line), 1u) << first.out << first.err;

    QProcessEnvironment in_place;
    in_place.insert(QStringLiteral("APPDIR"), appdir);
    // The library folder is already in the list here, as it would be after the restart, so no
    // further start is due.
    in_place.insert(QStringLiteral("LD_LIBRARY_PATH"),
                    appdir + QStringLiteral("/usr/lib:/nowhere"));
    auto const second = run_launcher(bundle, {}, in_place);
    EXPECT_EQ(second.exit_code, 0) << second.out << second.err;
    // Searches for the words without the folder, so that adding any other folder would fail the
    // test as well.
    EXPECT_EQ((second.out + second.err).find("adding workaround lib path"), std::string::npos);
}

TEST(launcher_process, an_interface_that_does_not_load_ends_with_the_error_at_once)
{
    // One way for the interface to fail. A null text means that no Main.qml is written at all.
    struct row
    {
        const char* name;
        const char* text;
    };
    for (auto const& [name, text] :
         { row{ "missing", nullptr },
           row{ "broken", "import QtQuick\nItem { width: }\n" },
           row{ "unknown module", "import Zan.Nowhere 1.0\nItem {}\n" } }) {
        SCOPED_TRACE(name);
        launcher_bundle bundle;
        if (text)
            bundle.write_main(text);
        auto const run = run_launcher(bundle, {});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exit_code, 1);
        // The launcher forms this path from the folder of its executable and prints it without
        // resolving the "..", so the expected text has to keep "bin/.." too.
        auto const main_qml =
          bundle.path(QStringLiteral("bin/../Resources/qml/Zan/Composer/Main.qml"));
        EXPECT_NE(
          run.err.find("ERROR: could not load the interface: " + main_qml.toStdString() + "\n"),
          std::string::npos)
          << run.err;
        // Without entering the event loop, which would run until the bound.
        EXPECT_LT(run.took, std::chrono::minutes{ 2 });
    }
}

TEST(launcher_process, a_root_asking_to_exit_during_the_load_ends_the_loop_at_once)
{
    launcher_bundle bundle;
    bundle.write_main(R"(
import QtQuick
import QtQuick.Window
Window { width: 100; height: 100; visible: true; Component.onCompleted: Qt.exit(1) }
)");
    // The exit is asked for while the root is still being created, before the loop runs. Were the
    // request lost, the window would stay open until the time bound and finished would be false.
    auto const run = run_launcher(bundle, {});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
}

// A window that quits once it drew a frame after its first.
constexpr auto second_frame_then_quit = R"(
import QtQuick
import QtQuick.Window
Window {
    id: window
    width: 320; height: 200; visible: true
    property int frames: 0
    onFrameSwapped: {
        if (++frames === 1) {
            console.log("first frame")
            window.update()
        } else if (frames === 2) {
            Qt.quit()
        }
    }
}
)";

// The interpreter and numpy hold a sixth of the window's memory and take as
// long to start as the window: they start at the first onset detection (the
// split below), never for a window that detects none.
TEST(launcher_process, a_window_that_detects_no_onsets_never_starts_the_interpreter)
{
    // The window quits at its second frame, so anything that the first frame sets off has come
    // before the end of the program.
    launcher_bundle bundle;
    bundle.write_main(second_frame_then_quit);
    // A start would fail and say so as the program ends.
    QFile::remove(bundle.path(QStringLiteral("Resources/lib")));
    auto const run = run_launcher(bundle, {});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    auto const all = run.out + run.err;
    EXPECT_NE(all.find("debug: first frame"), std::string::npos) << all;
    // The interpreter's home was taken away, so an attempt to start it would leave this message.
    // Its absence shows that no attempt was made.
    EXPECT_EQ(all.find("onset detection unavailable"), std::string::npos) << all;
}

// The interpreter lives in a module of its own, which the core plugin loads
// at the first detection: a window with the plugin loaded maps none of Python.
TEST(launcher_process, a_window_that_detects_no_onsets_never_loads_the_interpreter)
{
    launcher_bundle bundle;
    // Uses a type of Zan.Core, so that the plugin is really in the process, and never quits, so
    // that the mappings can be read while the window is open.
    bundle.write_main(R"(
import QtQuick
import QtQuick.Window
import Zan.Core
Window {
    width: 320; height: 200; visible: true
    property int frames: 0
    NumberReadout { number: 1.5 }
    onFrameSwapped: if (++frames === 1) console.log("first frame")
}
)");
    auto const run = run_launcher_until(bundle, "first frame");
    ASSERT_TRUE(run.ran_on) << run.out;
    // Guards the two checks below: on empty or unread mappings they would pass without proving
    // anything, while this one fails.
    EXPECT_NE(run.mappings.find("libzan_core_plugin.so"), std::string::npos) << run.mappings;
    EXPECT_EQ(run.mappings.find("libpython"), std::string::npos) << run.mappings;
    EXPECT_EQ(run.mappings.find("libzan_onsets.so"), std::string::npos) << run.mappings;
}

TEST(launcher_process, a_window_closed_before_its_first_frame_never_starts_the_interpreter)
{
    launcher_bundle bundle;
    bundle.write_main(shown_then_quit);
    // The same trap as for the window that draws: with the home gone, a start of the interpreter
    // during a quick shutdown would show in the output.
    QFile::remove(bundle.path(QStringLiteral("Resources/lib")));
    auto const run = run_launcher(bundle, {});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    auto const all = run.out + run.err;
    EXPECT_NE(all.find("debug: shown"), std::string::npos) << all;
    EXPECT_EQ(all.find("onset detection unavailable"), std::string::npos) << all;
}

// Opens the document it is given, selects every region on the timeline,
// splits them by onsets, saves, and logs how many regions the saved
// document holds.
constexpr auto split_by_onsets_then_count = R"(
import QtQuick
import QtQuick.Window
import Zan.Core
Window {
    width: 320; height: 200; visible: true
    ComposerApp {
        id: app
        // Each save reloads the audio data and tells again: split once.
        property bool split: false
        onDocumentLoaded: {
            if (split)
                return
            split = true
            app.arrangement.selectAllRegionsOnCurrentTimeline()
            app.arrangement.splitRegionsByOnsetsGesture(app.history.makeGesture(), 0.5, function() {
                app.save(app.filePath, function() {
                    var request = new XMLHttpRequest()
                    request.open("GET", app.filePath, false)
                    request.send()
                    var n = 0
                    for (var section of JSON.parse(request.responseText).arrangement.sections)
                        for (var lane of section.regions)
                            n += lane.value.length
                    console.log("regions after the split: " + n)
                    Qt.quit()
                })
            })
        }
    }
}
)";

TEST(launcher_process,
     a_split_by_onsets_cuts_at_each_click_or_leaves_the_region_whole_without_python)
{
    if (!QFile::exists(QStringLiteral(ZAN_BUILD_DIR "/Frameworks/libzan_core_plugin.so")))
        GTEST_SKIP() << "the core plugin is not built in this tree";
    // One state of the Python side and what the split must then give. The region count is expected
    // twice, in the line that the window logs and in the saved document.
    struct row
    {
        const char* name;
        bool python_home;
        bool onset_module;
        const char* logged;
        std::size_t regions;
    };
    // The document has one region with three clicks. With the interpreter it is cut into 3; when
    // either part is absent the region stays whole, the count is 1, and saving still works.
    for (auto const& [name, python_home, onset_module, logged, regions] :
         { row{ "with the interpreter", true, true, "regions after the split: 3", 3 },
           row{ "with a broken Python home", false, true, "regions after the split: 1", 1 },
           row{ "without the onset module", true, false, "regions after the split: 1", 1 } }) {
        SCOPED_TRACE(name);
        launcher_bundle bundle;
        bundle.write_main(split_by_onsets_then_count);
        if (!python_home)
            QFile::remove(bundle.path(QStringLiteral("Resources/lib")));
        // The link must go before the folder is made. With it still there, the copy would be
        // written through it into the build tree.
        if (!onset_module) {
            // A copy of the core plugin alone in the bundle's Frameworks: a
            // link would be followed back to the build's folder.
            QFile::remove(bundle.path(QStringLiteral("Frameworks")));
            QDir{}.mkpath(bundle.path(QStringLiteral("Frameworks")));
            QFile::copy(QStringLiteral(ZAN_BUILD_DIR "/Frameworks/libzan_core_plugin.so"),
                        bundle.path(QStringLiteral("Frameworks/libzan_core_plugin.so")));
        }
        QDir{}.mkpath(bundle.path(QStringLiteral("song")));
        auto const document = zan::test::launcher::write_three_click_document(
          bundle.path(QStringLiteral("song")).toStdString());
        // Qt does not let XMLHttpRequest read local files unless this variable is 1, and the
        // window needs that to count the regions in the file it saved.
        QProcessEnvironment reading;
        reading.insert(QStringLiteral("QML_XHR_ALLOW_FILE_READ"), QStringLiteral("1"));
        auto const run = run_launcher(bundle, { QString::fromStdString(document) }, reading);
        ASSERT_TRUE(run.finished) << run.out << run.err;
        EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
        auto const all = run.out + run.err;
        EXPECT_NE(all.find(logged), std::string::npos) << all;
        // Compares two truth values, so it checks both directions: the message must appear when a
        // part is absent and must not appear when both are there.
        EXPECT_EQ(all.find("onset detection unavailable: ") != std::string::npos,
                  !python_home || !onset_module)
          << all;
        // Why, after the words, as the loader or the interpreter said it.
        constexpr std::string_view unavailable = "onset detection unavailable: ";
        // Cuts out the rest of the line after the words. If the output ends without a newline, the
        // length becomes very large and substr stops at the end of the text.
        if (auto const at = all.find(unavailable); at != std::string::npos) {
            auto const from = at + unavailable.size();
            auto const why = all.substr(from, all.find('\n', from) - from);
            // Without its standard library Python fails on the "encodings" module, which it needs
            // to start. Without the onset module the loader names the library that it could not
            // open.
            EXPECT_NE(why.find(onset_module ? "encoding" : "libzan_onsets.so"), std::string::npos)
              << why;
        }
        // Reads the saved file from the test's side, so the result does not rest on what the
        // window said about itself.
        EXPECT_EQ(zan::test::launcher::regions_in(document), regions);
    }
}

// Logs which window it is, under which application name, with which arguments.
constexpr auto tell_and_quit = R"(
import QtQuick
import QtQuick.Window
Window {
    width: 320; height: 200; visible: true
    Component.onCompleted: {
        console.log("%1 window of " + Qt.application.name + " with [" + Qt.application.arguments.slice(1).join(",") + "]")
        Qt.quit()
    }
}
)";

// Puts both interfaces into the bundle from one text that differs only in the word at %1, so the
// logged line tells which file the launcher chose. The replacement works on a temporary copy and
// leaves the constant unchanged.
void write_telling_windows(launcher_bundle const& bundle)
{
    bundle.write_main(QByteArray{ tell_and_quit }.replace("%1", "composer"));
    bundle.write_player(QByteArray{ tell_and_quit }.replace("%1", "player"));
}

// Runs the bundle, which must end with 0 having logged `logged`; returns
// everything it wrote.
std::string expect_window_told(launcher_bundle const& bundle,
                               QStringList const& arguments,
                               const char* logged)
{
    // Uses EXPECT throughout, because the ASSERT macros return without a value and cannot stand in
    // a function that returns a string.
    auto const run = run_launcher(bundle, arguments);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    auto const all = run.out + run.err;
    EXPECT_NE(all.find(logged), std::string::npos) << all;
    return all;
}

// A command line and the line the window it opens logs.
struct window_told
{
    // Without the program name, which the window drops as well by logging its arguments from index
    // 1 on.
    QStringList arguments;
    const char* logged;
};

TEST(launcher_process, the_player_flag_opens_the_player_window_with_the_rest_of_the_arguments)
{
    launcher_bundle bundle;
    write_telling_windows(bundle);
    using row = window_told;
    // The flag counts wherever it stands and is taken out: "song.zan --player" leaves [song.zan],
    // the same as "--player song.zan". The application name stays composer for both windows.
    for (auto const& [arguments, logged] :
         { row{ { QStringLiteral("--player") }, "debug: player window of composer with []" },
           // The root opens a document given as the only argument left.
           row{ { QStringLiteral("--player"), QStringLiteral("song.zan") },
                "debug: player window of composer with [song.zan]" },
           row{ { QStringLiteral("song.zan"), QStringLiteral("--player") },
                "debug: player window of composer with [song.zan]" },
           row{ { QStringLiteral("song.zan") },
                "debug: composer window of composer with [song.zan]" } }) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        expect_window_told(bundle, arguments, logged);
    }

    auto const help =
      run_launcher(bundle, { QStringLiteral("--player"), QStringLiteral("--help") });
    EXPECT_EQ(help.exit_code, 0);
    // The help follows the flag and names the player, whereas the version checked next stays that
    // of the composer.
    EXPECT_NE(help.out.find("Zantor player\n"), std::string::npos) << help.out;
    // One application for both windows.
    auto const version =
      run_launcher(bundle, { QStringLiteral("--version"), QStringLiteral("--player") });
    EXPECT_TRUE(version.out.starts_with("composer v")) << version.out;

    // A bundle without the player's interface says so and ends.
    QFile::remove(bundle.player_qml());
    auto const missing = run_launcher(bundle, { QStringLiteral("--player") });
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.err.find("ERROR: could not load the interface: "), std::string::npos)
      << missing.err;
    // The message must name the player's file: the composer's interface is still in the bundle,
    // and opening it instead would be wrong.
    EXPECT_NE(missing.err.find("Zan/Player/Main.qml"), std::string::npos) << missing.err;
}

TEST(launcher_process, the_profile_option_is_taken_out_before_the_root_reads_the_arguments)
{
    launcher_bundle bundle;
    write_telling_windows(bundle);
    using row = window_told;
    // Covers the four spellings of the option: short and long with a separate value, long with
    // "=", and short with the value attached. In all four neither the option nor its value may
    // reach the window, or the root would take them for documents.
    for (auto const& [arguments, logged] :
         { row{ { QStringLiteral("-p"), QStringLiteral("Default_1"), QStringLiteral("song.zan") },
                "debug: composer window of composer with [song.zan]" },
           row{ { QStringLiteral("song.zan"),
                  QStringLiteral("--profile"),
                  QStringLiteral("Default_1") },
                "debug: composer window of composer with [song.zan]" },
           row{ { QStringLiteral("--profile=Default_1"),
                  QStringLiteral("--player"),
                  QStringLiteral("song.zan") },
                "debug: player window of composer with [song.zan]" },
           row{ { QStringLiteral("-pDefault_1") },
                "debug: composer window of composer with []" } }) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        auto const all = expect_window_told(bundle, arguments, logged);
        // Exactly one line, so the profile is neither missed nor handled a second time when the
        // arguments are read again.
        EXPECT_EQ(count_of(all, "profile: [default1]"), 1u) << all;
    }

    // The parser still refuses the option without its value, and a value
    // the filter leaves nothing of, with the help.
    auto const missing = run_launcher(bundle, { QStringLiteral("song.zan"), QStringLiteral("-p") });
    // Here "-p" is the last argument, so nothing is left to be its value. The document in front of
    // it must not be taken instead.
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.err.find("Missing value after '-p'."), std::string::npos)
      << missing.out << missing.err;
    auto const invalid =
      run_launcher(bundle, { QStringLiteral("--profile=---"), QStringLiteral("song.zan") });
    EXPECT_EQ(invalid.exit_code, 1);
    EXPECT_TRUE(invalid.out.starts_with("ERROR: invalid value '---' for profile\n\nUsage: "))
      << invalid.out;
    // The refusal must come before any window opens, as otherwise the window would have logged its
    // line.
    EXPECT_EQ(invalid.out.find("window of"), std::string::npos) << invalid.out;
}

// Logs the document the composer root loaded from the command line.
constexpr auto log_loaded_document = R"(
import QtQuick
import QtQuick.Window
import Zan.Core
Window {
    width: 320; height: 200; visible: true
    ComposerApp {
        id: app
        onDocumentLoaded: {
            console.log("loaded from the command line: " + app.filePath)
            Qt.quit()
        }
    }
}
)";

TEST(launcher_process, a_document_after_the_profile_option_is_loaded_under_that_profile)
{
    if (!QFile::exists(QStringLiteral(ZAN_BUILD_DIR "/Frameworks/libzan_core_plugin.so")))
        GTEST_SKIP() << "the core plugin is not built in this tree";
    launcher_bundle bundle;
    bundle.write_main(log_loaded_document);
    QDir{}.mkpath(bundle.path(QStringLiteral("song")));
    auto const document = zan::test::launcher::write_three_click_document(
      bundle.path(QStringLiteral("song")).toStdString());
    // The option, its value and a real document together: the root must see the document alone, or
    // it would not load it and onDocumentLoaded would not fire to quit the window.
    auto const run = run_launcher(
      bundle,
      { QStringLiteral("-p"), QStringLiteral("Default_1"), QString::fromStdString(document) });
    ASSERT_TRUE(run.finished) << run.out << run.err;
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    auto const all = run.out + run.err;
    EXPECT_NE(all.find("profile: [default1]"), std::string::npos) << all;
    EXPECT_NE(all.find("debug: loaded from the command line: "), std::string::npos) << all;
    // Compares the file name alone, so the test does not depend on how the program writes the
    // folder in front of it.
    EXPECT_NE(all.find(std::filesystem::path{ document }.filename().string()), std::string::npos)
      << all;
    // The root kept its data in the profile's own folder.
    EXPECT_TRUE(
      QFileInfo{ bundle.path(QStringLiteral("home/.local/share/zantor/composer/default1")) }
        .isDir());
}

// The remote control on a port the system picks, so that test processes
// running at once never meet on the default one.
void use_a_free_remote_port(launcher_bundle const& bundle)
{
    // Has to match the HOME that launcher_environment sets, and must be filled before the first
    // run, because the program reads its settings from there.
    auto const config = std::filesystem::path{
        bundle.path(QStringLiteral("home/.config/zantor/composer")).toStdString()
    };
    zan::model::settings settings;
    // Binding to port 0 makes the system choose a free port. The other settings keep their
    // defaults.
    settings.osc.recv_port = 0;
    // The folder is made here because no launcher has run on this bundle yet to make it.
    std::filesystem::create_directories(config);
    zan::model::save_json(zan::model::settings_file_path({ config.string(), {} }), settings);
}

// The composer turns the theme light and ends once it shows; the player logs
// the theme it read.
constexpr auto composer_turns_the_theme_light = R"(
import QtQuick
import QtQuick.Window
import Zan.Core
Window {
    width: 320; height: 200; visible: true
    ComposerApp {
        id: app
        Component.onCompleted: app.settings.changeTheme("light")
    }
    Connections {
        target: app.settings
        function onThemeChanged(theme) { Qt.quit() }
    }
}
)";

constexpr auto player_tells_the_theme = R"(
import QtQuick
import QtQuick.Window
import Zan.Core
Window {
    width: 320; height: 200; visible: true
    PlayerApp { id: app }
    Component.onCompleted: {
        console.log("the player's theme: " + app.settings.theme)
        Qt.quit()
    }
}
)";

TEST(launcher_process, the_player_reads_the_settings_the_composer_wrote)
{
    if (!QFile::exists(QStringLiteral(ZAN_BUILD_DIR "/Frameworks/libzan_core_plugin.so")))
        GTEST_SKIP() << "the core plugin is not built in this tree";
    launcher_bundle bundle;
    bundle.write_main(composer_turns_the_theme_light);
    bundle.write_player(player_tells_the_theme);
    use_a_free_remote_port(bundle);

    // The composer must have ended before the player starts, so that the changed theme is on disk
    // and not just in the memory of a running window.
    auto const composer = run_launcher(bundle, {});
    ASSERT_TRUE(composer.finished) << composer.out << composer.err;
    EXPECT_EQ(composer.exit_code, 0) << composer.out << composer.err;
    auto const player = run_launcher(bundle, { QStringLiteral("--player") });
    ASSERT_TRUE(player.finished) << player.out << player.err;
    EXPECT_EQ(player.exit_code, 0) << player.out << player.err;
    auto const all = player.out + player.err;
    EXPECT_NE(all.find("debug: the player's theme: light"), std::string::npos) << all;
    // The player must share the composer's settings folder. One of its own would mean that the two
    // windows could drift apart.
    EXPECT_FALSE(QFileInfo::exists(bundle.path(QStringLiteral("home/.config/zantor/player"))))
      << all;
}

// Exports the document it opens as a bundle and renders it, each over a file
// there already, and quits once both failures are logged.
constexpr auto export_and_render_then_quit = R"(
import QtQuick
import QtQuick.Window
import Zan.Core
Window {
    width: 320; height: 200; visible: true
    ComposerApp {
        id: app
        property bool started: false
        property int failed: 0
        onDocumentLoaded: {
            if (started)
                return
            started = true
            app.exportBundle(app.fileUrl(app.fileFolder + "/out.zip"), false)
            app.renderGenerate(app.fileUrl(app.fileFolder + "/out"), ".wav", 30.0, 1, 1, 48000, 16, 0.5)
        }
    }
    Connections {
        target: app.log
        function onMessage(text) {
            if (text.indexOf("Error while exporting") >= 0 || text.indexOf("error rendering file") >= 0)
                if (++app.failed === 2)
                    Qt.quit()
        }
    }
}
)";

// Where the system limits the size of files, a write past it fails as any
// write may: the program says so and runs on, keeping what was there.
TEST(launcher_process, writes_past_the_file_size_limit_fail_and_the_program_runs_on)
{
    if (!QFile::exists(QStringLiteral(ZAN_BUILD_DIR "/Frameworks/libzan_core_plugin.so")))
        GTEST_SKIP() << "the core plugin is not built in this tree";
    launcher_bundle bundle;
    bundle.write_main(export_and_render_then_quit);
    use_a_free_remote_port(bundle);
    auto const song = std::filesystem::path{ bundle.path(QStringLiteral("song")).toStdString() };
    std::filesystem::create_directories(song);
    // Seconds of noise, which no archive shrinks below the limit.
    std::mt19937 engine{ 1 };
    // The samples must not compress well, because the archive has to grow past the limit just as
    // the rendered file does.
    std::vector<float> noise(4 * zan::test::launcher::document_rate);
    // Dividing by the engine's largest value gives 0 to 1, and taking off 0.5 gives -0.5 to 0.5.
    // The fixed seed makes the samples the same in each run.
    for (auto& sample : noise)
        sample = static_cast<float>(engine()) / static_cast<float>(engine.max()) - 0.5f;
    auto const document = (song / "noise.zancomposer").string();
    // Written by the test process, whose own file size limit is never lowered, so the input can be
    // larger than what the launcher may write.
    zan::model::save_document(
      document,
      zan::test::launcher::linked_document(
        { zan::test::launcher::write_stereo(song / "noise.wav", noise) }, 1),
      {},
      zan::model::document_location_none{});
    // Stand where the export and the render will write. The failed writes must leave this text as
    // it is.
    for (auto const* name : { "out.zip", "out.wav" })
        std::ofstream{ song / name } << "kept";
    // The full content of the folder, so that any temporary file left over shows up as an extra
    // name in the comparison at the end.
    auto const before =
      std::set<std::string>{ "noise.wav", "noise.zancomposer", "out.wav", "out.zip" };
    // The function runs in the child after the fork, so the signal and the limit change for the
    // launcher alone. Code there should stay with simple system calls, since another thread may
    // have held a lock at the fork.
    auto const run = run_launcher(bundle, { QString::fromStdString(document) }, {}, [] {
        // As a shell would start it: the signal at its default.
        ::signal(SIGXFSZ, SIG_DFL);
        // Read first so that the hard limit is kept, and only the soft one is lowered, to 256 *
        // 1024 = 262144 bytes. A write beyond it raises SIGXFSZ, whose default action ends the
        // process; if the signal is ignored, the write fails with EFBIG instead.
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 256 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    // The window quits at the second failure message. With fewer it would stay open until the time
    // bound, and this check would fail.
    ASSERT_TRUE(run.finished) << run.out << run.err;
    EXPECT_EQ(run.exit_code, 0) << "-1: ended by a signal\n" << run.out << run.err;
    auto const all = run.out + run.err;
    for (auto const* told : { "Error while exporting to bundle file", "error rendering file" }) {
        auto const at = all.find(told);
        ASSERT_NE(at, std::string::npos) << told << "\n" << all;
        // Looks at the rest of that one line, so each message has to carry its own reason. "File
        // too large" is the system's text for EFBIG.
        EXPECT_NE(all.substr(at, all.find('\n', at) - at).find("File too large"), std::string::npos)
          << all.substr(at, all.find('\n', at) - at);
    }
    // A set, because a directory is listed in no fixed order.
    std::set<std::string> after;
    for (auto const& e : std::filesystem::directory_iterator{ song })
        after.insert(e.path().filename().string());
    EXPECT_EQ(after, before) << "no temporary is left";
    for (auto const* name : { "out.zip", "out.wav" })
        EXPECT_EQ(zan::test::read_file(song / name), "kept") << name;
}

} // namespace
