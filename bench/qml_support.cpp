// The costs the QML objects add where the interface reads and logs most.
// read_ratio (goal at most 50): reading a settings property through Qt's
// meta-object, as QML does, against the bare get() of a reader mapped the
// same way. line_ratio (goal at most 10): the GUI thread's work per log line
// with the content held at its cap, over 10,000 lines, against a bare
// QString::append of the same lines. floor_ratio: the same read of an int
// property whose getter returns a member, against the same bare get(): the
// part of read_ratio that is Qt's own.
#include "bench/support/fastest_of_five.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux/state.hpp"
#include "qml/log_object.hpp"
#include "qml/settings_object.hpp"

#include <QMetaProperty>
#include <QString>
#include <QVariant>

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace zan;

class plain_int_holder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int value READ value CONSTANT)

  public:
    int value() const { return value_; }

  private:
    int value_ = 7;
};

void settings_property_read(benchmark::State& st)
{
    flux::state<model::settings> stored{ model::settings{} };
    auto const none = flux::make_constant(audio::device_list{});
    qml::Settings settings{ {}, stored, none, none };
    auto const property =
      settings.metaObject()->property(settings.metaObject()->indexOfProperty("recvPort"));
    auto const bare = flux::reader<model::settings>{ stored }.map(
      [](model::settings const& s) { return int{ s.osc.recv_port }; });

    for (auto _ : st)
        benchmark::DoNotOptimize(property.read(&settings));
    auto const read = bench::fastest_seconds([&] { return property.read(&settings); }, 100000);
    auto const get = bench::fastest_seconds([&] { return bare.get(); }, 100000);
    auto const holder = plain_int_holder{};
    auto const plain = holder.metaObject()->property(holder.metaObject()->indexOfProperty("value"));
    auto const floor = bench::fastest_seconds([&] { return plain.read(&holder); }, 100000);
    st.counters["read_ratio"] = read / get;
    st.counters["read_ns"] = read * 1e9;
    st.counters["get_ns"] = get * 1e9;
    st.counters["floor_ratio"] = floor / get;
    st.counters["floor_ns"] = floor * 1e9;
}
BENCHMARK(settings_property_read)->Apply(bench::fastest_of_five);

std::vector<QString> log_lines(int count)
{
    std::vector<QString> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(QString::asprintf("[2026-01-01 00:00:00.000] [info] line %08d ", i) +
                        QString(60, u'x') + "\n");
    return lines;
}

void log_line_at_cap(benchmark::State& st)
{
    std::string folder = (std::filesystem::temp_directory_path() / "zan-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        st.SkipWithError("no temporary folder");
        return;
    }
    auto const previous = spdlog::default_logger();
    {
        qml::Log log{ { folder, folder }, {} };
        spdlog::set_default_logger(previous);
        auto const lines = log_lines(10000);
        while (log.content().size() < qml::Log::content_cap)
            for (auto const& line : lines)
                log.append(line);

        auto const through_log = [&] {
            for (auto const& line : lines)
                log.append(line);
            return log.content().size();
        };
        auto const bare = [&] {
            QString text;
            for (auto const& line : lines)
                text.append(line);
            return text.size();
        };
        for (auto _ : st)
            benchmark::DoNotOptimize(through_log());
        st.counters["line_ratio"] =
          bench::fastest_seconds(through_log, 3) / bench::fastest_seconds(bare, 3);
    }
    spdlog::set_default_logger(previous);
    std::filesystem::remove_all(folder);
}
BENCHMARK(log_line_at_cap)->Apply(bench::fastest_of_five);

} // namespace

#include "qml_support.moc"
