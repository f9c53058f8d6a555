#include "model/app/session_files.hpp"
#include "model/app/settings.hpp"
#include "tests/launcher/launcher_documents.hpp"
#include "tests/support/xvfb_display.hpp"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The built application as a person starts it: on an X server of its own,
// with a document, looked at through a screenshot and ended by Ctrl+Q.
namespace {

using namespace std::chrono_literals;

// The environment of a person's first start: a display, an empty home and
// nothing of ours or of a test's rendering settings from the parent.
QProcessEnvironment first_start_environment(QString const& display, QString const& home)
{
    auto env = QProcessEnvironment::systemEnvironment();
    for (auto const* name : { "APPDIR",
                              "LD_LIBRARY_PATH",
                              "ZAN_PROFILE",
                              "PYTHONHOME",
                              "PYTHONPATH",
                              "QT_QUICK_BACKEND",
                              "QSG_RHI_BACKEND",
                              "XDG_CONFIG_HOME",
                              "XDG_DATA_HOME",
                              "XDG_CACHE_HOME",
                              "XDG_STATE_HOME",
                              "WAYLAND_DISPLAY" })
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), home + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    return env;
}

// Runs an X tool to its end on the display and returns its standard output.
std::string x_tool(QProcessEnvironment const& env,
                   QString const& program,
                   QStringList const& arguments)
{
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(program, arguments);
    if (!tool.waitForFinished(180000)) {
        tool.kill();
        tool.waitForFinished();
    }
    return tool.readAllStandardOutput().toStdString();
}

struct x_window
{
    QString id;
    QRect frame;
};

// The mapped top-level window whose title holds `title`, as the X server
// lists it: a direct child of the root, viewable.
std::optional<x_window> find_top_level(QProcessEnvironment const& env, QString const& title)
{
    auto const tree =
      QString::fromStdString(x_tool(env, QStringLiteral("xwininfo"), { "-root", "-tree" }));
    // Children of the root are listed one level in (five spaces), deeper ones further.
    static QRegularExpression const line{ QStringLiteral(
      R"re(^     (0x[0-9a-f]+) "([^"]*)".*)re") };
    for (auto const& row : tree.split(QLatin1Char('\n'))) {
        auto const m = line.match(row);
        if (!m.hasMatch() || !m.captured(2).contains(title))
            continue;
        auto const info =
          QString::fromStdString(x_tool(env, QStringLiteral("xwininfo"), { "-id", m.captured(1) }));
        auto const value = [&](QString const& key) {
            static QRegularExpression number{ QStringLiteral(R"(:\s*(-?\d+))") };
            auto const at = info.indexOf(key);
            return at < 0 ? -1 : number.match(info, at + key.size() - 1).captured(1).toInt();
        };
        if (!info.contains(QStringLiteral("Map State: IsViewable")))
            continue;
        return x_window{ m.captured(1),
                         QRect{ value(QStringLiteral("Absolute upper-left X:")),
                                value(QStringLiteral("Absolute upper-left Y:")),
                                value(QStringLiteral("Width:")),
                                value(QStringLiteral("Height:")) } };
    }
    return std::nullopt;
}

// The application's merged output as it comes.
class running_app
{
  public:
    running_app(QProcessEnvironment const& env, QStringList const& arguments)
    {
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setWorkingDirectory(QDir::tempPath());
        process_.start(QStringLiteral(ZAN_LAUNCHER), arguments);
        // Until then it is neither running nor ended.
        process_.waitForStarted(180000);
    }
    ~running_app()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // Reads on until `done` holds for the output or the time is up.
    template<typename Done>
    bool wait_for(Done done, std::chrono::milliseconds within)
    {
        auto const until = std::chrono::steady_clock::now() + within;
        for (;;) {
            output_ += process_.readAll().toStdString();
            if (done(output_))
                return true;
            if (std::chrono::steady_clock::now() >= until ||
                process_.state() == QProcess::NotRunning)
                return done(output_ += process_.readAll().toStdString());
            process_.waitForReadyRead(100);
        }
    }

    // The exit status once it has ended within the time, or none.
    std::optional<int> finish(std::chrono::milliseconds within)
    {
        if (process_.state() != QProcess::NotRunning &&
            !process_.waitForFinished(static_cast<int>(within.count())))
            return std::nullopt;
        output_ += process_.readAll().toStdString();
        if (process_.exitStatus() != QProcess::NormalExit)
            return -1;
        return process_.exitCode();
    }

    // Reads what it says for a while: a process nothing reads from or waits
    // for stays running here however long ago it ended.
    void listen(std::chrono::milliseconds a_while)
    {
        wait_for([](std::string const&) { return false; }, a_while);
    }

    bool running() const { return process_.state() == QProcess::Running; }

    // How it stands, for a failure's message.
    std::string how_it_stands() const
    {
        if (process_.state() != QProcess::NotRunning)
            return "the application is still running\n";
        if (process_.exitStatus() == QProcess::CrashExit)
            return "the application was ended by a signal\n";
        return "the application ended with " + std::to_string(process_.exitCode()) + "\n";
    }
    std::string const& output() const { return output_; }

  private:
    QProcess process_;
    std::string output_;
};

bool has_all(std::initializer_list<char const*> tools)
{
    for (auto const* tool : tools)
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return false;
    return true;
}

// A colour the window must paint in bars at least `min_run` pixels wide.
struct painted
{
    char const* what;
    QColor colour;
    int min_run;
};

// The home and the private runtime folder of a person's first start.
bool make_first_start_folders(QTemporaryDir const& scratch)
{
    if (!scratch.isValid())
        return false;
    QDir{ scratch.path() }.mkpath(QStringLiteral("home"));
    QDir{ scratch.path() }.mkpath(QStringLiteral("runtime"));
    return QFile::setPermissions(scratch.filePath(QStringLiteral("runtime")),
                                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Starts the built application on the document as a person would, checks
// what the screen shows of its window, types Ctrl+Q and checks the end.
void open_look_and_quit(QStringList const& flags,
                        double most_of_one_colour,
                        std::vector<painted> const& expected_colours,
                        QString const& png_name)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(make_first_start_folders(scratch));
    QDir{ scratch.path() }.mkpath(QStringLiteral("song"));
    auto const document = zan::test::launcher::write_window_check_document(
      scratch.filePath(QStringLiteral("song")).toStdString());

    zan::test::xvfb_display display{ QStringLiteral("1600x1000x24") };
    ASSERT_TRUE(display.ready()) << "Xvfb did not start";
    auto const env = first_start_environment(display.name(), scratch.path());
    // The root opens a document given as the only argument.
    running_app app{ env, flags + QStringList{ QString::fromStdString(document) } };

    ASSERT_TRUE(app.wait_for(
      [](std::string const& out) {
          return out.find("document and its audio data are fully loaded") != std::string::npos;
      },
      3min))
      << app.output();

    std::optional<x_window> window;
    for (auto const until = std::chrono::steady_clock::now() + 2min;
         !window && std::chrono::steady_clock::now() < until;) {
        window = find_top_level(env, QStringLiteral("window_check"));
        if (!window)
            app.listen(100ms);
    }
    ASSERT_TRUE(window) << x_tool(env, QStringLiteral("xwininfo"), { "-root", "-tree" })
                        << app.how_it_stands() << app.output();
    EXPECT_GE(window->frame.width(), 800);
    EXPECT_GE(window->frame.height(), 600);

    // What the screen shows of the window: taken again while the window is
    // still drawing its first frames or its waveforms.
    auto const png = QDir::current().absoluteFilePath(png_name);
    QImage shown;
    auto const shows_content = [&] {
        return zan::test::commonest_colour_share(shown) < most_of_one_colour &&
               std::ranges::all_of(expected_colours, [&](painted const& p) {
                   return zan::test::pixels_in_runs(shown, p.colour, 8, p.min_run) >= 500;
               });
    };
    for (auto const until = std::chrono::steady_clock::now() + 3min;
         std::chrono::steady_clock::now() < until;) {
        QFile::remove(png);
        QProcess grab;
        grab.setProcessEnvironment(env);
        grab.start(QStringLiteral(ZAN_SCREEN_GRAB), { png });
        ASSERT_TRUE(grab.waitForFinished(180000)) << "the screen grab did not end";
        ASSERT_EQ(grab.exitCode(), 0) << grab.readAllStandardError().toStdString();
        shown = QImage{ png }.convertToFormat(QImage::Format_RGB32).copy(window->frame);
        if (shows_content())
            break;
        app.listen(500ms);
    }
    ASSERT_FALSE(shown.isNull());
    EXPECT_LT(zan::test::commonest_colour_share(shown), most_of_one_colour)
      << "the window is mostly one colour: " << png.toStdString();
    for (auto const& [what, colour, min_run] : expected_colours)
        EXPECT_GE(zan::test::pixels_in_runs(shown, colour, 8, min_run), 500)
          << what << " not shown: " << png.toStdString();

    // Ctrl+Q typed into the window; without a window manager it takes the
    // focus first.
    x_tool(env, QStringLiteral("xdotool"), { "windowfocus", "--sync", window->id });
    x_tool(env, QStringLiteral("xdotool"), { "key", "ctrl+q" });
    auto const status = app.finish(2min);
    ASSERT_TRUE(status) << "still running after Ctrl+Q\n" << app.output();
    EXPECT_EQ(*status, 0) << app.output();

    auto const& out = app.output();
    std::size_t at = 0;
    for (auto const* line : { "closing application",
                              "stopping the audio engine",
                              "waiting for workers to finish",
                              "waiting for i/o to finish",
                              "destructing app" }) {
        auto const found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << out;
        at = found + 1;
    }
    // Under Xvfb OpenGL could only draw on the processor, where Qt Quick's
    // own software adaptation draws the window instead.
    EXPECT_NE(out.find("drawn on the processor: Qt Quick's software adaptation"), std::string::npos)
      << out;
    // Neither a QML warning (they carry the file's line) nor an error line.
    static QRegularExpression const qml_warning{ QStringLiteral(R"(\.qml:\d+)") };
    EXPECT_FALSE(qml_warning.match(QString::fromStdString(out)).hasMatch()) << out;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

TEST(launcher_window, the_composer_shows_the_document_in_its_window_and_ctrl_q_ends_it_cleanly)
{
    if (!has_all({ "Xvfb", "xwininfo", "xdotool" }))
        GTEST_SKIP() << "Xvfb, xwininfo or xdotool is not installed";
    // The painted timeline shows the document: the block of its first
    // section across the header strip (wider than any highlighted control)
    // and the filled waveforms of its regions in the lanes, in the colours
    // the dark theme, the default one, gives them: its selection blue and
    // its light text grey. (The section graph's nodes are behind a tab.)
    open_look_and_quit({},
                       0.9,
                       { painted{ "section block", QColor{ 0x2d, 0x7f, 0xc8 }, 400 },
                         painted{ "region waveform", QColor{ 0x9c, 0xbd, 0xda }, 100 } },
                       QStringLiteral("launcher_window.png"));
}

TEST(launcher_window, the_player_flag_opens_the_player_window_on_the_document_and_ctrl_q_ends_it)
{
    if (!has_all({ "Xvfb", "xwininfo", "xdotool" }))
        GTEST_SKIP() << "Xvfb, xwininfo or xdotool is not installed";
    // A smaller window, mostly the background of its sequence list: blank,
    // it would be one colour all over.
    open_look_and_quit(
      { QStringLiteral("--player") }, 0.97, {}, QStringLiteral("launcher_player_window.png"));
}

// Both roots, the composer's and the player's, say why in the same window.
TEST(launcher_window, a_data_folder_that_cannot_be_made_is_named_in_a_window_and_ends_with_1)
{
    if (!has_all({ "Xvfb", "xwininfo", "xdotool" }))
        GTEST_SKIP() << "Xvfb, xwininfo or xdotool is not installed";
    for (auto const& arguments : { QStringList{}, QStringList{ QStringLiteral("--player") } }) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QTemporaryDir scratch;
        ASSERT_TRUE(make_first_start_folders(scratch));
        // A file where the data folder's parent should be: no folder can be
        // made there, not even by the superuser.
        QFile blocker{ scratch.filePath(QStringLiteral("blocker")) };
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        auto const data = scratch.filePath(QStringLiteral("blocker/data"));

        zan::test::xvfb_display display{ QStringLiteral("1280x800x24") };
        ASSERT_TRUE(display.ready()) << "Xvfb did not start";
        auto env = first_start_environment(display.name(), scratch.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        running_app app{ env, arguments };

        std::optional<x_window> window;
        for (auto const until = std::chrono::steady_clock::now() + 3min;
             !window && app.running() && std::chrono::steady_clock::now() < until;) {
            window = find_top_level(env, QStringLiteral("Zantor could not start"));
            if (!window)
                app.listen(200ms);
        }
        ASSERT_TRUE(window) << x_tool(env, QStringLiteral("xwininfo"), { "-root", "-tree" })
                            << app.how_it_stands() << app.output();
        EXPECT_TRUE(app.running()) << "the window waits for the person";
        // The reason names the folder, on standard error as before.
        EXPECT_TRUE(app.wait_for(
          [&](std::string const& out) {
              auto const at = out.find("could not start the application: ");
              return at != std::string::npos &&
                     out.find(data.toStdString(), at) != std::string::npos;
          },
          3min))
          << app.output();
        x_tool(env, QStringLiteral("xdotool"), { "windowfocus", "--sync", window->id });
        x_tool(env, QStringLiteral("xdotool"), { "key", "Return" });
        auto const status = app.finish(3min);
        ASSERT_TRUE(status) << "still running once the window was answered\n" << app.output();
        EXPECT_EQ(*status, 1) << app.output();
    }
}

// The whole screen as the X server shows it, or a null image.
QImage grab_screen(QProcessEnvironment const& env, QString const& png)
{
    QFile::remove(png);
    QProcess grab;
    grab.setProcessEnvironment(env);
    grab.start(QStringLiteral(ZAN_SCREEN_GRAB), { png });
    if (!grab.waitForFinished(180000) || grab.exitCode() != 0)
        return {};
    return QImage{ png }.convertToFormat(QImage::Format_RGB32);
}

// The screen once two pictures in a row are the same: whatever was opening
// has opened.
QImage settled_screen(QProcessEnvironment const& env, QString const& png, running_app& app)
{
    auto last = grab_screen(env, png);
    for (auto const until = std::chrono::steady_clock::now() + 2min;
         std::chrono::steady_clock::now() < until;) {
        app.listen(300ms);
        auto next = grab_screen(env, png);
        if (!next.isNull() && next == last)
            return next;
        last = std::move(next);
    }
    return {};
}

// A band of light pixels across a dark window: the longest horizontal run
// of pixels lighter than `lightness` in `area`, its row and a colour of it.
struct light_run
{
    int length = 0;
    int row = -1;
    QColor colour;
};

light_run longest_light_run(QImage const& image, QRect const& area, double lightness)
{
    // Light in three rows running: a ground, not a one-pixel outline.
    auto const light = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            if (!image.valid(x, y + dy) ||
                QColor{ image.pixel(x, y + dy) }.lightnessF() <= lightness)
                return false;
        return true;
    };
    light_run longest;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int run = 0;
        for (int x = area.left(); x <= area.right() + 1; ++x) {
            if (x <= area.right() && light(x, y)) {
                ++run;
                continue;
            }
            if (run > longest.length)
                longest = { run, y, QColor{ image.pixel(x - run / 2 - 1, y) } };
            run = 0;
        }
    }
    return longest;
}

// The rectangle where two pictures differ.
QRect differing_area(QImage const& a, QImage const& b)
{
    QRect area;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                area |= QRect{ x, y, 1, 1 };
    return area;
}

// A run that ended without closing left work its file lacks: the next
// start asks whether to restore it, and in the dark theme (the setting)
// the question is drawn dark whole, its button strip too; Escape closes it.
// The question is found on the screen as what Escape took away.
TEST(launcher_window, the_restore_question_is_dark_whole_in_the_dark_theme_and_escape_closes_it)
{
    if (!has_all({ "Xvfb", "xwininfo", "xdotool" }))
        GTEST_SKIP() << "Xvfb, xwininfo or xdotool is not installed";
    QTemporaryDir scratch;
    ASSERT_TRUE(make_first_start_folders(scratch));
    auto const home =
      std::filesystem::path{ scratch.filePath(QStringLiteral("home")).toStdString() };
    zan::model::app_dirs const dirs{ (home / ".config/zantor/composer").string(),
                                     (home / ".local/share/zantor/composer").string() };
    std::filesystem::create_directories(dirs.config);
    zan::model::settings settings;
    settings.ui.theme = "dark";
    settings.osc.recv_port = 0;
    zan::model::save_json(zan::model::settings_file_path(dirs), settings);
    auto const id = std::string{ "00000009-0000-4000-8000-000000000000" };
    zan::model::document_t work;
    work.arrangement.meta.track_title = "unsaved work";
    zan::model::write_session_files(std::filesystem::path{ dirs.data } / "sessions" /
                                      (id + zan::model::session_extension),
                                    work,
                                    { id, "", {}, {}, {} });

    zan::test::xvfb_display display{ QStringLiteral("1280x800x24") };
    ASSERT_TRUE(display.ready()) << "Xvfb did not start";
    auto const env = first_start_environment(display.name(), scratch.path());
    running_app app{ env, {} };
    ASSERT_TRUE(app.wait_for(
      [](std::string const& out) {
          return out.find("sessions read at start") != std::string::npos;
      },
      3min))
      << app.how_it_stands() << app.output();
    std::optional<x_window> window;
    for (auto const until = std::chrono::steady_clock::now() + 2min;
         !window && std::chrono::steady_clock::now() < until;) {
        window = find_top_level(env, QStringLiteral("Zan"));
        if (!window)
            app.listen(100ms);
    }
    ASSERT_TRUE(window) << x_tool(env, QStringLiteral("xwininfo"), { "-root", "-tree" })
                        << app.output();

    auto const asked_png =
      QDir::current().absoluteFilePath(QStringLiteral("launcher_restore_question.png"));
    auto const asked = settled_screen(env, asked_png, app);
    ASSERT_FALSE(asked.isNull()) << "the screen never settled";
    x_tool(env, QStringLiteral("xdotool"), { "windowfocus", "--sync", window->id });
    x_tool(env, QStringLiteral("xdotool"), { "key", "Escape" });
    auto const after_png =
      QDir::current().absoluteFilePath(QStringLiteral("launcher_restore_question_closed.png"));
    QImage after;
    for (auto const until = std::chrono::steady_clock::now() + 2min;
         (after.isNull() || after == asked) && std::chrono::steady_clock::now() < until;)
        after = settled_screen(env, after_png, app);
    ASSERT_FALSE(after.isNull());
    auto const question = differing_area(asked, after).intersected(window->frame);
    ASSERT_GT(question.width(), 200) << "Escape closed no question: " << asked_png.toStdString();
    ASSERT_GT(question.height(), 80) << asked_png.toStdString();
    // Text and control edges make short light runs; a strip, a tip or a
    // ground drawn light spans many times a letter's width. Nothing in the
    // dark window is drawn so, the question and what shows over it included.
    auto const light = longest_light_run(asked, window->frame, 0.6);
    EXPECT_LT(light.length, 60) << "a light band " << light.length << " px long at y " << light.row
                                << ", coloured " << light.colour.name().toStdString()
                                << ", the question at " << question.top() << " .. "
                                << question.bottom() << ": " << asked_png.toStdString();
    EXPECT_TRUE(app.running()) << app.how_it_stands() << app.output();
}

} // namespace
