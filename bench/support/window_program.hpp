#pragma once

#include "tests/support/xvfb_display.hpp"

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

#include <array>
#include <chrono>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

// What the process benchmarks share: the built application and a bare Qt
// Quick window started on one Xvfb display, each with a home of its own and
// no audio server, their frames counted and their work driven by preloaded
// libraries (bench/programs).
namespace zan::bench {

using window_clock = std::chrono::steady_clock;

// The line the composer logs once its document and audio are in.
inline constexpr char const* fully_loaded_text = "document and its audio data are fully loaded";

// Processor seconds a process or one of its threads has used so far, from
// its stat file in /proc; negative once it is gone.
inline double stat_cpu_seconds(std::string const& stat_path)
{
    std::ifstream in{ stat_path };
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

// Processor seconds of the whole process so far; negative once it is gone.
inline double process_cpu_seconds(qint64 pid)
{
    return stat_cpu_seconds("/proc/" + std::to_string(pid) + "/stat");
}

// Processor seconds of the process's first thread, its GUI thread, which
// with Qt Quick's basic render loop also renders the window.
inline double main_thread_cpu_seconds(qint64 pid)
{
    auto const id = std::to_string(pid);
    return stat_cpu_seconds("/proc/" + id + "/task/" + id + "/stat");
}

// Resident memory of the process in bytes, from /proc; 0 once it is gone.
inline double process_resident_bytes(qint64 pid)
{
    std::ifstream in{ "/proc/" + std::to_string(pid) + "/status" };
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return 1024.0 * std::stod(line.substr(6));
    return 0.0;
}

// The machine's load over the last minute, to read the figures by.
inline double machine_load()
{
    std::ifstream in{ "/proc/loadavg" };
    double load = 0;
    in >> load;
    return load;
}

// Seconds between two readings of the window clock.
inline double seconds_between(window_clock::time_point from, window_clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// QProcess wants an application object for its notifiers.
inline void process_bench_application()
{
    static int argc = 1;
    static char name[] = "bench_app";
    static char* argv[] = { name, nullptr };
    static QCoreApplication const* app = new QCoreApplication{ argc, argv };
    (void)app;
}

// The display the benchmark's programs show on, with room for both windows;
// null, with the benchmark skipped, when Xvfb did not start.
inline std::unique_ptr<zan::test::xvfb_display> bench_display(benchmark::State& state)
{
    process_bench_application();
    auto display = std::make_unique<zan::test::xvfb_display>(QStringLiteral("1600x1000x24"));
    if (display->ready())
        return display;
    state.SkipWithError("Xvfb did not start");
    return nullptr;
}

// A program on the display, with a home of its own, whose output is read as
// it comes, whose frames are counted as it presents them and which the
// window driver works as `drive` says (nothing when empty); see
// bench/programs/window_driver.cpp.
class window_program
{
  public:
    // `prepare` is given the program's home before it starts (to write its
    // settings, say).
    window_program(QString const& display,
                   QString const& program,
                   QStringList const& arguments,
                   QString const& drive = {},
                   std::function<void(QString const& home)> const& prepare = {})
    {
        QDir{ home_.path() }.mkpath(QStringLiteral("home"));
        QDir{ home_.path() }.mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(home_.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        auto env = QProcessEnvironment::systemEnvironment();
        for (auto const* name : { "APPDIR",
                                  "LD_LIBRARY_PATH",
                                  "ZAN_PROFILE",
                                  "QT_QUICK_BACKEND",
                                  "XDG_CONFIG_HOME",
                                  "XDG_DATA_HOME",
                                  "XDG_CACHE_HOME",
                                  "XDG_STATE_HOME",
                                  "WAYLAND_DISPLAY",
                                  "LD_PRELOAD" })
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HOME"), home_.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.filePath(QStringLiteral("runtime")));
        auto preload = QStringLiteral(ZAN_FRAME_COUNTER);
        if (!drive.isEmpty()) {
            preload += QStringLiteral(":") + QStringLiteral(ZAN_WINDOW_DRIVER);
            env.insert(QStringLiteral("ZAN_DRIVE"), drive);
            env.insert(QStringLiteral("ZAN_DRIVE_REPORT"), file(QStringLiteral("report")));
        }
        env.insert(QStringLiteral("LD_PRELOAD"), preload);
        env.insert(QStringLiteral("ZAN_FRAME_COUNT_FILE"), file(QStringLiteral("frames")));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setWorkingDirectory(home_.path());
        if (prepare)
            prepare(home_.filePath(QStringLiteral("home")));
        started_ = window_clock::now();
        process_.start(program, arguments);
        process_.waitForStarted(10000);
    }
    ~window_program()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    window_program(window_program const&) = delete;
    window_program& operator=(window_program const&) = delete;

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
    long frames() const { return frame_record().first; }
    // Seconds from the start to the first frame presented; negative before it.
    double first_frame_seconds() const
    {
        auto const ns = frame_record().second;
        if (ns <= 0)
            return -1.0;
        return seconds_between(started_,
                               window_clock::time_point{ std::chrono::nanoseconds{ ns } });
    }
    // What the driver reported so far, by name; "done" once it finished.
    std::map<std::string, double> report() const
    {
        std::map<std::string, double> out;
        std::ifstream in{ file(QStringLiteral("report")).toStdString() };
        std::string name;
        double value = 0;
        while (in >> name >> value)
            out[name] = value;
        return out;
    }
    // Seconds from the start to a time the driver reported (in nanoseconds
    // of the shared monotonic clock).
    double seconds_to(double reported_ns) const
    {
        return seconds_between(started_,
                               window_clock::time_point{
                                 std::chrono::nanoseconds{ static_cast<long long>(reported_ns) } });
    }
    // Seconds from the start to a reading of the window clock.
    double seconds_at(window_clock::time_point at) const { return seconds_between(started_, at); }
    window_clock::time_point started() const { return started_; }
    bool said(char const* text) const { return output_.find(text) != std::string::npos; }
    double cpu_seconds() const { return process_cpu_seconds(process_.processId()); }
    double window_cpu_seconds() const { return main_thread_cpu_seconds(process_.processId()); }
    double resident_bytes() const { return process_resident_bytes(process_.processId()); }
    std::string const& output() const { return output_; }

  private:
    QString file(QString const& name) const { return home_.filePath(name); }
    // The frame counter's count and the time of the first frame.
    std::pair<long, long long> frame_record() const
    {
        // The counter's two integers; read again until two reads agree, as a
        // read may meet a frame being counted.
        auto const read = [path = file(QStringLiteral("frames")).toStdString()] {
            std::array<long long, 2> record{};
            std::ifstream in{ path, std::ios::binary };
            in.read(reinterpret_cast<char*>(record.data()), sizeof record);
            return in ? record : std::array<long long, 2>{};
        };
        auto record = read();
        for (auto again = read(); again != record; again = read())
            record = again;
        return { static_cast<long>(record[0]), record[1] };
    }

    QTemporaryDir home_;
    QProcess process_;
    window_clock::time_point started_;
    std::string output_;
};

// Reads the programs' output until `done` holds or `within` passed; false
// when it did not hold by then or a program ended.
template<typename Done>
bool wait_for_programs(std::initializer_list<window_program*> programs,
                       Done done,
                       window_clock::duration within)
{
    using namespace std::chrono_literals;
    auto const until = window_clock::now() + within;
    for (;;) {
        for (auto* p : programs)
            p->read();
        if (done())
            return true;
        if (window_clock::now() >= until)
            return false;
        for (auto* p : programs)
            if (!p->running())
                return false;
        std::this_thread::sleep_for(20ms);
    }
}

// Why a program did not get as far as it should have, for the skip message.
inline std::string program_trouble(char const* what, window_program const& p)
{
    return std::string{ what } + " (frames " + std::to_string(p.frames()) + ", running " +
           std::to_string(p.running()) + "): " + p.output();
}

// Starts the program alone on the display, lets the driver work it as
// `drive` says and gives what it reported, with full_frame_s, the seconds
// from the start to the first frame with the document in, where the driver
// reported that frame; nothing when the driver did not finish or could not
// work the window (the reason is in `why`).
inline std::optional<std::map<std::string, double>> driven(QString const& display,
                                                           QString const& program,
                                                           QStringList const& arguments,
                                                           QString const& drive,
                                                           std::string& why)
{
    using namespace std::chrono_literals;
    window_program p{ display, program, arguments, drive };
    if (!wait_for_programs(
          { &p }, [&] { return p.report().count("done") > 0; }, 900s)) {
        why = program_trouble("the driven window did not finish", p);
        return std::nullopt;
    }
    auto report = p.report();
    for (auto const& [name, value] : report)
        if (name.rfind("error", 0) == 0) {
            why = "the driver could not work the window: " + name;
            return std::nullopt;
        }
    if (report.count("full_frame_ns"))
        report["full_frame_s"] = p.seconds_to(report.at("full_frame_ns"));
    return report;
}

} // namespace zan::bench
