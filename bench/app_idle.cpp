// What the built application costs while nothing happens: its window open,
// no playback, no pointer, no work. It runs beside a bare Qt Quick window
// with a few controls, started through the same Qt in the same run, both on
// one Xvfb display with homes of their own and no audio server.
//   cpu_pct (goal at most 1): processor time of the whole process over 30 s
//       after start-up settled, as a share of one core; bare_cpu_pct the
//       bare window's over the same 30 s.
//   frames (goal 0): frames the window presented in those 30 s (its buffer
//       swaps, counted by a preloaded library); bare_frames the bare
//       window's.
// One run with an empty document, one with the large document (64 tracks,
// 32 sections, 4,096 regions over four audio files).
#include "bench/support/large_document.hpp"
#include "tests/support/xvfb_display.hpp"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using idle_clock = std::chrono::steady_clock;

// Processor seconds the process has used so far, from /proc; negative once
// it is gone.
double idle_process_seconds(qint64 pid)
{
    std::ifstream in{ "/proc/" + std::to_string(pid) + "/stat" };
    std::string text;
    if (!std::getline(in, text))
        return -1.0;
    // Fields after the command name, which may hold spaces: state is the
    // third field, utime the 14th and stime the 15th.
    std::istringstream rest{ text.substr(text.rfind(')') + 2) };
    std::string field;
    double user = 0;
    double system = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            user = std::stod(field);
        if (i == 15)
            system = std::stod(field);
    }
    return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A program on the display, with a home of its own, whose output is read
// as it comes and whose frames are counted as it presents them.
class idle_program
{
  public:
    idle_program(QString const& display, QString const& program, QStringList const& arguments)
    {
        QDir{ home_.path() }.mkpath(QStringLiteral("home"));
        QDir{ home_.path() }.mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(home_.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        auto env = QProcessEnvironment::systemEnvironment();
        for (auto const* name : { "APPDIR", "LD_LIBRARY_PATH", "ZAN_PROFILE", "QT_QUICK_BACKEND",
                                  "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                                  "WAYLAND_DISPLAY", "LD_PRELOAD" })
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HOME"), home_.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(ZAN_FRAME_COUNTER));
        env.insert(QStringLiteral("ZAN_FRAME_COUNT_FILE"), frames_file());
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setWorkingDirectory(home_.path());
        process_.start(program, arguments);
        process_.waitForStarted(10000);
    }
    ~idle_program()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // Takes in what the program wrote meanwhile. Without an event loop the
    // process object reads its pipe only when asked to wait for it.
    void read()
    {
        while (process_.waitForReadyRead(0))
            ;
        output_ += process_.readAll().toStdString();
    }

    bool running() const { return process_.state() == QProcess::Running; }
    // Frames presented so far.
    long frames() const
    {
        std::ifstream in{ frames_file().toStdString() };
        long n = 0;
        in >> n;
        return n;
    }
    bool said(char const* text) const { return output_.find(text) != std::string::npos; }
    double seconds() const { return idle_process_seconds(process_.processId()); }
    std::string const& output() const { return output_; }

  private:
    QString frames_file() const { return home_.filePath(QStringLiteral("frames")); }

    QTemporaryDir home_;
    QProcess process_;
    std::string output_;
};

// Reads both programs' output until `done` holds or `within` passed.
template<typename Done>
bool idle_wait(idle_program& app, idle_program& bare, Done done, idle_clock::duration within)
{
    auto const until = idle_clock::now() + within;
    for (;;) {
        app.read();
        bare.read();
        if (done())
            return true;
        if (idle_clock::now() >= until || !app.running() || !bare.running())
            return false;
        std::this_thread::sleep_for(100ms);
    }
}

// QProcess wants an application object for its notifiers.
void idle_application()
{
    static int argc = 1;
    static char name[] = "bench_app_idle";
    static char* argv[] = { name, nullptr };
    static QCoreApplication const* app = new QCoreApplication{ argc, argv };
    (void)app;
}

void idle_window(benchmark::State& state, bool large)
{
    idle_application();
    zan::test::xvfb_display display{ QStringLiteral("1600x1000x24") };
    if (!display.ready()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    QTemporaryDir documents;
    QStringList arguments;
    if (large)
        arguments << QString::fromStdString(zan::bench::write_large_document(documents.path().toStdString()));
    for (auto _ : state) {
        idle_program app{ display.name(), QStringLiteral(ZAN_LAUNCHER), arguments };
        idle_program bare{ display.name(), QStringLiteral(ZAN_BARE_WINDOW), {} };
        auto const started = idle_wait(
          app,
          bare,
          [&] {
              return app.frames() > 0 && bare.frames() > 0 &&
                     (!large || app.said("document and its audio data are fully loaded"));
          },
          180s);
        if (!started) {
            auto const why = "the windows did not start (frames " + std::to_string(app.frames()) + " and " +
                             std::to_string(bare.frames()) + ", running " + std::to_string(app.running()) + " and " +
                             std::to_string(bare.running()) + "): " + app.output();
            state.SkipWithError(why.c_str());
            return;
        }
        // What start-up set off (settings, sessions, the first frames) ends.
        idle_wait(app, bare, [] { return false; }, 5s);
        auto const app_frames = app.frames();
        auto const bare_frames = bare.frames();
        auto const app_seconds = app.seconds();
        auto const bare_seconds = bare.seconds();
        auto const from = idle_clock::now();
        idle_wait(app, bare, [] { return false; }, 30s);
        auto const span = std::chrono::duration<double>(idle_clock::now() - from).count();
        state.counters["cpu_pct"] = 100.0 * (app.seconds() - app_seconds) / span;
        state.counters["bare_cpu_pct"] = 100.0 * (bare.seconds() - bare_seconds) / span;
        state.counters["frames"] = static_cast<double>(app.frames() - app_frames);
        state.counters["bare_frames"] = static_cast<double>(bare.frames() - bare_frames);
    }
}

void BM_idle_window_empty_document(benchmark::State& state)
{
    idle_window(state, false);
}
void BM_idle_window_large_document(benchmark::State& state)
{
    idle_window(state, true);
}

BENCHMARK(BM_idle_window_empty_document)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_idle_window_large_document)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
