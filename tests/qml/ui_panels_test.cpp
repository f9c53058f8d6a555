#include "model/app_state/messenger.hpp"
#include "model/arrangement/arrangement_action.hpp"
#include "qml/drop_delegate.hpp"
#include "qml/editor_object.hpp"
#include "qml/history_object.hpp"
#include "qml/lenses_object.hpp"
#include "qml/log_object.hpp"
#include "qml/messenger_object.hpp"
#include "qml/settings_object.hpp"
#include "tests/qml/arrangement_fixture.hpp"

#include <QCoreApplication>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The interface's shared parts, driven by Qt Quick Test files in
// tests/qml/ui against the real objects over the composer's store: each file
// sees them through the singleton `Fixture` of the module "Zan.Test".
namespace zan::qml::test {

class ui_fixture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* arrangement MEMBER arrangement CONSTANT)
    Q_PROPERTY(QObject* editor MEMBER editor CONSTANT)
    Q_PROPERTY(QObject* history MEMBER history CONSTANT)
    Q_PROPERTY(QObject* messenger MEMBER messenger CONSTANT)
    Q_PROPERTY(QObject* settings MEMBER settings CONSTANT)
    Q_PROPERTY(QObject* dropDelegate MEMBER drop_delegate CONSTANT)
    Q_PROPERTY(QObject* log MEMBER log CONSTANT)
    Q_PROPERTY(QUrl workFolder MEMBER work_folder CONSTANT)
    Q_PROPERTY(int waitLimit MEMBER wait_limit CONSTANT)

  public:
    QObject* arrangement = nullptr;
    QObject* editor = nullptr;
    QObject* history = nullptr;
    QObject* messenger = nullptr;
    QObject* settings = nullptr;
    QObject* drop_delegate = nullptr;
    QObject* log = nullptr;
    QUrl work_folder;
    // Milliseconds a test file waits for a property or a condition.
    int wait_limit = zan::test::qt_wait_limit;

    std::function<void()> settle_fn;
    std::function<void(int)> cycle_fn;
    std::function<void(model::message)> post_fn;
    std::function<std::vector<std::string>()> reduced_fn;
    std::function<void(double)> time_fn;
    std::function<QUrl(QString)> tone_fn;
    std::function<int(int)> regions_fn;
    std::function<QUrl(QString, double, double, double)> tone_between_fn;
    std::function<void()> peak_jobs_fn;
    std::function<void(QString)> recording_fn;
    std::function<void(QString, double)> start_weight_fn;

    // Reduces what the interface dispatched, as the root's step would.
    Q_INVOKABLE void settle() { settle_fn(); }
    // Engine blocks of the test backend, each after an engine commit.
    Q_INVOKABLE void cycle(int blocks) { cycle_fn(blocks); }
    // Posts a message as a job would: "progress", "cancellable_progress",
    // "error" or "info".
    Q_INVOKABLE void post(QString type, QString content, double factor, QString url = {})
    {
        model::message m;
        m.type = type == "progress"               ? model::message_type::progress
                 : type == "cancellable_progress" ? model::message_type::cancellable_progress
                 : type == "info"                 ? model::message_type::info
                                                  : model::message_type::error;
        m.content = content.toStdString();
        m.url = url.toStdString();
        m.id = m.content;
        m.factor = static_cast<float>(factor);
        post_fn(std::move(m));
    }
    // The history clock reads this many seconds: edits far enough apart
    // are entries of their own.
    Q_INVOKABLE void setTime(double seconds) { time_fn(seconds); }
    // A one-second WAV tone in the work folder.
    Q_INVOKABLE QUrl writeTone(QString name) { return tone_fn(name); }
    // A mono WAV of `seconds` in the work folder, sounding from `from_s` to
    // `to_s` and silent elsewhere.
    Q_INVOKABLE QUrl writeToneBetween(QString name, double seconds, double from_s, double to_s)
    {
        return tone_between_fn(name, seconds, from_s, to_s);
    }
    // Runs the peak jobs held so far and hands their bins to the cache.
    Q_INVOKABLE void finishPeakJobs() { peak_jobs_fn(); }
    // The audio file of this id turns into a recording in progress, as the
    // recorder shows a take while it grows.
    Q_INVOKABLE void showRecording(QString id) { recording_fn(id); }
    // The current form starts at the section of this id with this weight
    // (0 to 100), as the graph's start slider would set it.
    Q_INVOKABLE void setStartWeight(QString id, double weight) { start_weight_fn(id, weight); }
    // Regions on the track at this position, over every section.
    Q_INVOKABLE int regionsOnTrack(int index) { return regions_fn(index); }
    // The descriptions of every action reduced so far, oldest first.
    Q_INVOKABLE QStringList reduced()
    {
        QStringList out;
        for (auto const& line : reduced_fn())
            out.push_back(QString::fromStdString(line));
        return out;
    }
};

namespace {

ui_fixture* current_ui_fixture = nullptr;

// Gives the file's engine the module paths and the fixture singleton.
class ui_setup : public QObject
{
    Q_OBJECT
  public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral(ZAN_QML_IMPORT_DIR));
        engine->addImportPath(QStringLiteral(ZAN_TEST_DATA "/../../resources/qml"));
    }
};

void register_ui_fixture_once()
{
    static bool const done = [] {
        qmlRegisterSingletonType<ui_fixture>(
          "Zan.Test", 1, 0, "Fixture", [](QQmlEngine*, QJSEngine*) -> QObject* {
              QQmlEngine::setObjectOwnership(current_ui_fixture, QQmlEngine::CppOwnership);
              return current_ui_fixture;
          });
        return true;
    }();
    (void)done;
}

class qml_ui_panels : public arrangement_store
{
  protected:
    qml_ui_panels()
    {
        open();
        editor_ = std::make_unique<Editor>(
          Editor::context_t{ store().get_context() },
          editor_reader(),
          arrangement_reader(),
          store().map([](model::composer_app const& a) { return a.status; }),
          store().map([](model::composer_app const& a) { return a.settings.ui.zoom; }));
        history_ = std::make_unique<History>(
          model::history_context{ store().get_context() },
          store().map([](model::composer_app const& a) { return a.history; }),
          [] { return 42u; });
        messenger_ = std::make_unique<Messenger>(
          Messenger::context_t{ store().get_context() },
          store().map([](model::composer_app const& a) { return a.messenger; }));
        settings_ = std::make_unique<Settings>(
          Settings::context_t{ store().get_context() },
          store().map([](model::composer_app const& a) { return a.settings; }),
          devices_,
          devices_);

        log_ = std::make_unique<Log>(dirs(), model::session_params{});

        fixture_.arrangement = &arr();
        fixture_.log = log_.get();
        fixture_.editor = editor_.get();
        fixture_.history = history_.get();
        fixture_.messenger = messenger_.get();
        fixture_.settings = settings_.get();
        fixture_.drop_delegate = &drop_;
        fixture_.work_folder = QUrl::fromLocalFile(QString::fromStdString(work().string()));
        // Settled also means the painted view has reached the stored one: a
        // view made after a change starts from the editor's glide.
        fixture_.settle_fn = [this] {
            settle();
            test::run_qt_until([this] { return editor_->shownView() == editor_->storedView(); });
        };
        fixture_.cycle_fn = [this](int blocks) { cycle(blocks); };
        fixture_.post_fn = [this](model::message m) {
            store().dispatch(std::move(m));
            settle();
        };
        fixture_.reduced_fn = [this] { return reduced(); };
        fixture_.time_fn = [this](double seconds) { set_time(seconds); };
        fixture_.tone_fn = [this](QString name) {
            return QUrl::fromLocalFile(
              QString::fromStdString(tone_file(name.toStdString(), rate, 1)));
        };
        fixture_.regions_fn = [this](int index) {
            auto const a = current();
            if (index < 0 || static_cast<std::size_t>(index) >= a.track_order.size())
                return -1;
            auto const track = a.track_order[static_cast<std::size_t>(index)];
            int n = 0;
            for (auto const& s : a.sections)
                if (auto const* lane = s.regions.find(track))
                    n += static_cast<int>(lane->size());
            return n;
        };
        fixture_.tone_between_fn =
          [this](QString name, double seconds, double from_s, double to_s) {
              auto const frames = static_cast<long>(seconds * rate);
              auto samples = zan::test::tone(frames, 1, rate);
              for (long f = 0; f < frames; ++f) {
                  auto const t = static_cast<double>(f) / rate;
                  if (t < from_s || t >= to_s)
                      samples[static_cast<std::size_t>(f)] = 0.0f;
              }
              auto const path = (work() / name.toStdString()).string();
              zan::test::write_sound(path, samples, 1, rate, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
              return QUrl::fromLocalFile(QString::fromStdString(path));
          };
        fixture_.peak_jobs_fn = [this] {
            while (held_peaks.workers.held() > 0)
                held_peaks.workers.run_one();
            held_peaks.loop.run();
        };
        fixture_.recording_fn = [this](QString text) {
            auto const id = id_from_text<model::audio_file_id>(text);
            auto const* entry = app().audio_cache.entries.find(id);
            if (!entry)
                return;
            auto const sound = zan::test::tone(rate / 10, 1, rate);
            audio::recording_buffer channel{ { sound.begin(), sound.end() }, rate };
            store().dispatch(model::audio_cache_action{ model::load_audio_ok_action{
              id, entry->path, audio::recording_stereo_buffer{ channel, channel }, true } });
            settle();
        };
        fixture_.start_weight_fn = [this](QString text, double weight) {
            edit(model::current_form_action{ model::change_section_start_probability_action{
              id_from_text<model::section_id>(text), static_cast<float>(weight) } });
        };
        current_ui_fixture = &fixture_;
        register_ui_fixture_once();
    }
    ~qml_ui_panels() override { current_ui_fixture = nullptr; }

    // Runs one Qt Quick Test file of tests/qml/ui; true when every case
    // passed.
    bool run_file(std::string const& name)
    {
        // Qt Quick Test sees the messages of the first file run in a process
        // only: later runs in the same process would let warnings pass
        // (failOnWarning) and miss the ones a file expects. Each file runs
        // in a process of its own, as under CI all cases share one.
        if (!qEnvironmentVariableIsSet("ZAN_UI_PANELS_CHILD")) {
            auto const* info = ::testing::UnitTest::GetInstance()->current_test_info();
            QProcess child;
            auto env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("ZAN_UI_PANELS_CHILD"), QStringLiteral("1"));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        { QStringLiteral("--gtest_filter=%1.%2")
                            .arg(QString::fromLatin1(info->test_suite_name()),
                                 QString::fromLatin1(info->name())) });
            if (!child.waitForFinished(600000)) {
                child.kill();
                child.waitForFinished(5000);
                return false;
            }
            return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
        }
        auto const path = std::string{ ZAN_TEST_DATA "/../qml/ui/" } + name;
        std::vector<std::string> args{ "test_qml", "-input", path };
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        ui_setup setup;
        return quick_test_main_with_setup(
                 static_cast<int>(argv.size()), argv.data(), "ui", nullptr, &setup) == 0;
    }

    flux::state<audio::device_list> devices_{ audio::device_list{} };
    std::unique_ptr<Log> log_;
    std::unique_ptr<Editor> editor_;
    std::unique_ptr<History> history_;
    std::unique_ptr<Messenger> messenger_;
    std::unique_ptr<Settings> settings_;
    DropDelegate drop_;
    ui_fixture fixture_;
};

TEST_F(qml_ui_panels, transport_and_master)
{
    EXPECT_TRUE(run_file("tst_transport.qml"));
}

TEST_F(qml_ui_panels, tracks)
{
    EXPECT_TRUE(run_file("tst_tracks.qml"));
}

TEST_F(qml_ui_panels, history_and_devices)
{
    EXPECT_TRUE(run_file("tst_history_devices.qml"));
}

TEST_F(qml_ui_panels, messages_and_progress)
{
    EXPECT_TRUE(run_file("tst_messages.qml"));
}

TEST_F(qml_ui_panels, lists_editor_and_settings)
{
    EXPECT_TRUE(run_file("tst_lists.qml"));
}

TEST_F(qml_ui_panels, audio_file_waveforms)
{
    EXPECT_TRUE(run_file("tst_audio_files.qml"));
}

TEST_F(qml_ui_panels, painted_views_in_place)
{
    EXPECT_TRUE(run_file("tst_painted_views.qml"));
}

TEST_F(qml_ui_panels, painted_texts_with_the_interface_fonts)
{
    EXPECT_TRUE(run_file("tst_painted_texts.qml"));
}

TEST_F(qml_ui_panels, graph_layouts_from_the_menu)
{
    EXPECT_TRUE(run_file("tst_graph_layouts.qml"));
}

} // namespace
} // namespace zan::qml::test

#include "ui_panels_test.moc"
