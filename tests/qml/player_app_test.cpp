#include "qml/player_app_object.hpp"
#include "qml/player_piece.hpp"
#include "qml/root_support.hpp"
#include "qml/start_failure.hpp"

#include "model/app/player_app_contexts.hpp"
#include "model/app/settings.hpp"
#include "model/document/document_io.hpp"
#include "model/editor/editor.hpp"
#include "tests/audio/rtaudio/jack_server.hpp"
#include "tests/qml/support/hostile_walker.hpp"
#include "tests/qml/support/qml_fixture.hpp"
#include "tests/qml/support/random_form_document.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/osc_bytes.hpp"
#include "util/build_info.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>
#include <QVariant>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zan::qml {
namespace {

namespace fs = std::filesystem;

// ---- the converter ------------------------------------------------------

struct player_converter_row
{
    std::string name;
    std::function<model::player_app_action()> convert;
    // The alternative of the player's action, or the refusal's text.
    std::size_t alternative = 0;
    std::string refusal;
};

model::edit_action player_arrangement_edit(model::arrangement_action a)
{
    return model::edit_action{ std::move(a) };
}

TEST(player_action_converter, passes_what_the_player_applies_and_refuses_editing)
{
    model::player_action_converter const convert;
    std::vector<player_converter_row> const rows{
        { "master gain",
          [&] {
              return convert(player_arrangement_edit(model::change_master_gain_action{ 0.5f }));
          },
          9,
          {} },
        { "arrangement timeline",
          [&] {
              return convert(
                player_arrangement_edit(model::timeline_action{ model::clear_timeline_action{} }));
          },
          10,
          {} },
        { "bpm",
          [&] {
              return convert(player_arrangement_edit(model::change_bpm_action{ 90.0, {} }));
          },
          0,
          "unsupported_action: arrangement_action" },
        { "track",
          [&] { return convert(player_arrangement_edit(model::add_track_action{})); },
          0,
          "unsupported_action: arrangement_action" },
        { "form",
          [&] { return convert(player_arrangement_edit(model::add_form_action{})); },
          0,
          "unsupported_action: arrangement_action" },
        { "selection edit",
          [&] {
              return convert(model::edit_action{
                model::edit_selection_action{ model::move_track_selection_action{} } });
          },
          0,
          "unsupported_action: edit_action" },
        // The edit family decides before what the gesture carries.
        { "gesture of a gain",
          [&] {
              return convert(model::gesture_action{
                {}, player_arrangement_edit(model::change_master_gain_action{ 0.5f }), 0 });
          },
          0,
          "unsupported_action: gesture_action" },
        { "audio cache",
          [&] { return convert(model::audio_cache_action{ model::forget_audio_action{} }); },
          3,
          {} },
        { "timeline state",
          [&] {
              return convert(
                model::timeline_state_action{ model::rechoose_timeline_state_action{} });
          },
          7,
          {} },
        { "editor timeline state",
          [&] {
              return convert(model::editor_action{
                model::timeline_state_action{ model::rechoose_timeline_state_action{} } });
          },
          7,
          {} },
        { "editor reset",
          [&] { return convert(model::editor_action{ model::reset_editor_action{} }); },
          0,
          "unsupported_action: editor_action" },
        { "relink",
          [&] { return convert(model::relink_recorded_audio_action{}); },
          0,
          "unsupported_action: relink_recorded_audio_action" },
        { "recorder message",
          [&] {
              return convert(
                model::message{ model::message_type::error, "take", {}, {}, 0.0f, {} });
          },
          5,
          {} },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.refusal.empty()) {
            try {
                row.convert();
                ADD_FAILURE() << "passed";
            } catch (std::runtime_error const& e) {
                EXPECT_EQ(std::string{ e.what() }, row.refusal);
            }
            continue;
        }
        auto const action = row.convert();
        EXPECT_EQ(action.index(), row.alternative);
    }

    // What passes keeps its value.
    auto gain = convert(player_arrangement_edit(model::change_master_gain_action{ 0.25f }));
    EXPECT_EQ(std::get<model::change_master_gain_action>(gain).gain, 0.25f);
    auto timeline =
      convert(player_arrangement_edit(model::timeline_action{ model::clear_timeline_action{} }));
    EXPECT_EQ(std::get<model::edit_action>(timeline),
              player_arrangement_edit(model::timeline_action{ model::clear_timeline_action{} }));
    auto inner = convert(model::editor_action{
      model::timeline_state_action{ model::update_timeline_state_action{} } });
    EXPECT_TRUE(std::holds_alternative<model::update_timeline_state_action>(
      std::get<model::timeline_state_action>(inner)));
    auto note = convert(model::message{ model::message_type::info, "take", {}, {}, 0.0f, {} });
    EXPECT_EQ(std::get<model::message>(std::get<model::messenger_action>(note)).content, "take");
}

TEST(player_command_line, only_one_argument_names_a_document)
{
    struct row
    {
        QStringList arguments;
        std::optional<std::string> document;
    };
    std::vector<row> const rows{
        { { "zan" }, std::nullopt },
        { { "zan", "song.zan" }, "song.zan" },
        { { "zan", QString::fromUtf8("d\u00e9j\u00e0/vu.zan") }, "d\u00e9j\u00e0/vu.zan" },
        { { "zan", "a.zan", "b.zan" }, std::nullopt },
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.arguments.join(' ').toStdString());
        EXPECT_EQ(command_line_document(r.arguments), r.document);
    }
}

// ---- the root -----------------------------------------------------------

// The shared two-part document with a random form, at a gain the player
// keeps apart from its own.
model::document_t player_root_document()
{
    auto d = test::random_form_document(0x91, [](model::section&, std::uint64_t) {});
    d.arrangement.master_gain = 0.5f;
    d.editor = model::reset_editor(model::editor{}, d.arrangement);
    return d;
}

std::string player_file_text(fs::path const& path)
{
    std::ifstream in{ path };
    return { std::istreambuf_iterator<char>{ in }, {} };
}

std::size_t player_thread_count()
{
    auto const tasks = fs::directory_iterator{ "/proc/self/task" };
    return static_cast<std::size_t>(std::distance(fs::begin(tasks), fs::end(tasks)));
}

// Runs the application's own loop, as the launcher does, and gives its exit
// code; the loop's quit state is reset after it, so later loops of the test
// process still run.
int player_application_exit_code()
{
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    guard.start(5000);
    return QCoreApplication::exec();
}

// A UDP port nothing listens on now.
unsigned short player_free_port()
{
    boost::asio::io_context io;
    boost::asio::ip::udp::socket s{ io, { boost::asio::ip::make_address("127.0.0.1"), 0 } };
    return s.local_endpoint().port();
}

// A player root made by a QML file through the plugin, in folders of its own,
// with a settings file that keeps its remote control off the default port: on
// port 0, where the system picks a free one, unless a test must know it. A
// port probed free can be taken by another test process before the root binds
// it, and the root's message about it would then count among the test's.
class player_root : public testing::Test
{
  protected:
    player_root() { settings.osc.recv_port = 0; }

    model::app_dirs dirs() const { return { xdg.config().string(), xdg.data().string() }; }

    PlayerApp& make()
    {
        fs::create_directories(dirs().config);
        model::save_json(model::settings_file_path(dirs()), settings);
        object = qml.create(QStringLiteral("import Zan.Core 1.0\nPlayerApp {}\n"));
        EXPECT_TRUE(object) << qml.errors();
        app = qobject_cast<PlayerApp*>(object.get());
        EXPECT_TRUE(app);
        return *app;
    }

    // The document saved at `name` in the scratch folder.
    fs::path save(std::string const& name, model::document_t d = player_root_document())
    {
        auto const path = xdg.root / "songs" / name;
        fs::create_directories(path.parent_path());
        model::save_document(path.string(), std::move(d), {}, model::document_location_none{});
        return path;
    }

    bool settle_until(std::function<bool()> const& done) { return test::run_qt_until(done); }

    void load(fs::path const& path)
    {
        QSignalSpy loaded{ app, &PlayerApp::documentLoaded };
        app->load(QUrl::fromLocalFile(QString::fromStdString(path.string())));
        ASSERT_TRUE(settle_until([&] { return loaded.count() > 0; }));
    }

    // The log file, complete once the root is gone.
    std::string log_file() const { return player_file_text(xdg.data() / "log.txt"); }

    void close()
    {
        object.reset();
        app = nullptr;
    }

    test::xdg_scratch xdg;
    test::qml_engine qml;
    model::settings settings;
    std::unique_ptr<QObject> object;
    PlayerApp* app = nullptr;
};

TEST_F(player_root, starts_on_a_new_document_and_shows_a_loaded_one)
{
    settings.osc.recv_port = player_free_port();
    auto& root = make();
    QSignalSpy loaded{ &root, &PlayerApp::documentLoaded };
    ASSERT_TRUE(root.current());
    EXPECT_FALSE(root.current()->arrangement.sections.empty()) << "the new initial document";
    EXPECT_TRUE(root.filePath().isEmpty());
    EXPECT_FALSE(root.isVisible());
    EXPECT_TRUE(root.flags() & QQuickItem::ItemHasContents);
    EXPECT_EQ(root.version().toStdString(), git_display_version());
    ASSERT_TRUE(root.arrangement() && root.messenger() && root.settings() && root.log());
    EXPECT_EQ(root.settings()->recvPort(), settings.osc.recv_port) << "the settings file is read";

    QSignalSpy base_names{ &root, &PlayerApp::baseNameChanged };
    auto const path = save("a.b.zan");
    load(path);
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(root.filePath(), QUrl::fromLocalFile(QString::fromStdString(path.string())));
    EXPECT_EQ(root.fileFolder().toStdString(), path.parent_path().string());
    EXPECT_EQ(root.baseName(), QStringLiteral("a"));
    ASSERT_EQ(base_names.count(), 1);
    EXPECT_EQ(base_names.at(0).at(0).toString(), QStringLiteral("a"));
    EXPECT_EQ(root.current()->arrangement.sections.size(), 2u);
    // Its form never ends: sections of 2 s are drawn ahead as far as the
    // player draws, before anything plays.
    ASSERT_TRUE(settle_until([&] { return root.durationS() == piece_draw_limit_s; }))
      << root.durationS();
    EXPECT_FALSE(root.lengthKnown());

    // Playing on grows it, 2 s at a time.
    QSignalSpy durations{ &root, &PlayerApp::durationSChanged };
    auto grown = root.arrangement()->context().dispatch(model::timeline_state_action{
      model::expand_timeline_state_action{ piece_draw_limit_s + 3.0, {} } });
    ASSERT_TRUE(settle_until([&] { return grown.ready(); }));
    EXPECT_EQ(root.durationS(), piece_draw_limit_s + 4.0);
    ASSERT_EQ(durations.count(), 1);
    EXPECT_EQ(durations.at(0).at(0).toDouble(), piece_draw_limit_s + 4.0);

    // A second document is another rise of the loaded state.
    load(save("second.zan"));
    EXPECT_EQ(loaded.count(), 2);
    EXPECT_EQ(root.baseName(), QStringLiteral("second"));

    close();
    auto const text = log_file();
    EXPECT_NE(text.find("loading audio data..."), std::string::npos);
    EXPECT_NE(text.find("document and its audio data are fully loaded"), std::string::npos);
    // The remote control waits for the settings file: the default port,
    // which another process may hold, is never bound on the way.
    EXPECT_NE(text.find(fmt::format("receiving OSC on port: {}", settings.osc.recv_port)),
              std::string::npos)
      << text;
    EXPECT_EQ(text.find("on port: 9042"), std::string::npos) << text;
}

TEST_F(player_root, auto_loads_only_an_enabled_non_empty_path)
{
    struct row
    {
        std::string name;
        bool autoload;
        bool with_path;
        bool loads;
    };
    auto const path = save("auto.zan");
    for (auto const& r : std::vector<row>{ { "on", true, true, true },
                                           { "on without a path", true, false, false },
                                           { "off", false, true, false } }) {
        SCOPED_TRACE(r.name);
        settings.ui.autoload = r.autoload;
        settings.ui.autoload_path = r.with_path ? path.string() : std::string{};
        auto& root = make();
        QSignalSpy loaded{ &root, &PlayerApp::documentLoaded };
        // A load is waited for as long as a loaded machine takes; where none
        // is due, long enough for one of this size to finish several times over.
        test::run_qt_until([&] { return loaded.count() > 0; },
                           r.loads ? std::chrono::milliseconds{ std::chrono::minutes{ 3 } }
                                   : std::chrono::milliseconds{ 1500 });
        EXPECT_EQ(loaded.count(), r.loads ? 1 : 0);
        EXPECT_EQ(root.baseName(), r.loads ? QStringLiteral("auto") : QString{});
        close();
        auto const line = "auto-loading " + path.string();
        EXPECT_EQ(log_file().find(line) != std::string::npos, r.loads);
    }
}

TEST_F(player_root, the_arrangement_object_edits_only_what_the_player_applies)
{
    auto& root = make();
    load(save("song.zan"));
    auto const& context = root.arrangement()->context();
    auto const before = root.current()->arrangement;

    auto const refused = [&](auto action, std::string const& text) {
        try {
            context.dispatch(std::move(action));
            ADD_FAILURE() << "passed: " << text;
        } catch (std::runtime_error const& e) {
            EXPECT_EQ(std::string{ e.what() }, text);
        }
    };
    refused(player_arrangement_edit(model::change_bpm_action{ 60.0, {} }),
            "unsupported_action: arrangement_action");
    refused(
      model::gesture_action{ {}, player_arrangement_edit(model::change_bpm_action{ 60.0, {} }), 0 },
      "unsupported_action: gesture_action");
    refused(
      model::edit_action{ model::edit_selection_action{ model::move_track_selection_action{} } },
      "unsupported_action: edit_action");
    root.step();
    EXPECT_EQ(root.current()->arrangement, before);

    auto done =
      context.dispatch(player_arrangement_edit(model::change_master_gain_action{ 0.125f }));
    ASSERT_TRUE(settle_until([&] { return done.ready(); }));
    EXPECT_EQ(root.current()->arrangement.master_gain, 0.125f);
    EXPECT_EQ(root.arrangement()->masterGain(), 0.125f);

    // An editor action carrying a timeline-state action reaches the store as that.
    auto const seed = util::random_engine{ 99 };
    done = context.dispatch(model::editor_action{
      model::timeline_state_action{ model::reseed_timeline_state_action{ seed } } });
    ASSERT_TRUE(settle_until([&] { return done.ready(); }));
    EXPECT_EQ(root.current()->timeline_state.generator, seed);
}

TEST_F(player_root, the_remote_control_reaches_the_transport)
{
    settings.osc.recv_port = player_free_port();
    auto& root = make();
    load(save("song.zan"));
    auto const& played = root.arrangement()->player()->player.params;
    ASSERT_FALSE(played.get().repeat);

    boost::asio::io_context io;
    boost::asio::ip::udp::socket peer{ io, boost::asio::ip::udp::v4() };
    std::string const datagram =
      zan::test::osc_bytes{}.str("/zan/v1/repeat").str(",i").be32(2).bytes();
    peer.send_to(boost::asio::buffer(datagram),
                 { boost::asio::ip::make_address("127.0.0.1"), settings.osc.recv_port });
    EXPECT_TRUE(settle_until([&] { return played.get().repeat; }));
    EXPECT_TRUE(root.current()->playback_params.repeat);
}

TEST_F(player_root, regenerating_draws_a_new_timeline_and_changes_only_the_user_timeline)
{
    auto& root = make();
    load(save("song.zan"));
    auto const before = root.current()->arrangement;

    std::uint32_t next_seed = 1;
    root.set_seed_source([&] { return next_seed++; });
    std::vector<persist::flex_vector<model::section_id>> drawn;
    // Each draw goes as far ahead as the player draws: sections of 2 s.
    auto const sections = static_cast<std::size_t>(piece_draw_limit_s / 2.0);
    for (int call = 0; call < 2; ++call) {
        auto const previous = root.current()->timeline_state.ids;
        root.regenerateAndRandomizeTimeline();
        ASSERT_TRUE(settle_until([&] {
            auto const& ids = root.current()->timeline_state.ids;
            return ids.size() == sections && ids != previous;
        }))
          << root.current()->timeline_state.ids.size();
        drawn.push_back(root.current()->timeline_state.ids);
        EXPECT_EQ(root.current()->arrangement.timeline, drawn.back());
    }
    EXPECT_EQ(next_seed, 3u) << "one seed per call";
    EXPECT_NE(drawn[0], drawn[1]);

    auto after = root.current()->arrangement;
    after.timeline = before.timeline;
    EXPECT_EQ(after, before);
}

TEST_F(player_root, autoplay_plays_only_when_the_setting_asks)
{
    // Nothing plays without a running stream.
    zan::test::jack_server server{ 48000, 256 };
    ASSERT_TRUE(server.ready()) << server.problem();
    for (bool const on : { false, true }) {
        SCOPED_TRACE(on);
        settings.ui.autoplay = on;
        auto& root = make();
        ASSERT_TRUE(settle_until([&] { return root.settings()->sampleRateInUse() == 48000; }));
        load(save("song.zan"));
        root.autoplay();
        root.step();
        EXPECT_EQ(root.arrangement()->player()->player.is_playing.get(), on);
        close();
        EXPECT_EQ(log_file().find("auto-playing") != std::string::npos, on);
    }
}

TEST_F(player_root, shuts_down_in_order_and_leaves_no_thread)
{
    auto const threads = player_thread_count();
    make();
    load(save("song.zan"));
    close();
    EXPECT_EQ(player_thread_count(), threads);
    auto const text = log_file();
    std::size_t at = 0;
    for (auto const* line : { "closing application",
                              "stopping the audio engine",
                              "waiting for workers to finish",
                              "waiting for i/o to finish",
                              "destructing app" }) {
        SCOPED_TRACE(line);
        auto const found = text.find(line, at);
        ASSERT_NE(found, std::string::npos);
        at = found;
    }
}

TEST_F(player_root, hostile_calls_leave_nothing_behind)
{
    auto& root = make();
    load(save("song.zan"));
    // Installed over the root's own log, which it gives back when it goes.
    zan::test::log_capture logs;
    test::hostile_walk how;
    how.settle = [&] { root.step(); };
    auto const failures = test::walk_hostile(root, logs, how);
    for (auto const& f : failures)
        ADD_FAILURE() << f;
}

// The log cannot open its file: nothing is left running, the application is
// told to exit with 1, and the root stays inert.
TEST_F(player_root, a_failure_while_building_leaves_an_inert_root_and_exits_with_one)
{
    auto const blocker = xdg.root / "not-a-folder";
    std::ofstream{ blocker } << "x";
    setenv("XDG_DATA_HOME", (blocker / "data").c_str(), 1);
    auto const threads = player_thread_count();
    zan::test::log_capture lines;
    auto& root = make();
    EXPECT_TRUE(lines.contains("could not start the application: "));
    // The launcher shows the reason in its "could not start" window.
    auto* const application = QCoreApplication::instance();
    EXPECT_FALSE(application->property(start_failure_property).toString().isEmpty());
    application->setProperty(start_failure_property, QVariant{});
    EXPECT_EQ(player_thread_count(), threads);
    EXPECT_EQ(root.current(), nullptr);
    EXPECT_EQ(root.arrangement(), nullptr);
    EXPECT_EQ(root.log(), nullptr);
    root.load(QUrl::fromLocalFile(QStringLiteral("/nowhere.zan")));
    root.autoplay();
    root.refreshDevices();
    root.regenerateAndRandomizeTimeline();
    root.step();

    EXPECT_EQ(player_application_exit_code(), 1);
    QEventLoop later;
    QTimer::singleShot(0, &later, [&] { later.exit(7); });
    EXPECT_EQ(later.exec(), 7);
}

// A failure once the I/O thread and the remote control run: a second player
// finds the process's one audio stream taken by the first. What it started
// ends, the reason is in the log before the shutdown lines, and the first
// player plays on.
TEST_F(player_root, a_failure_after_the_threads_started_ends_them_and_leaves_the_first_root)
{
    zan::test::jack_server server{ 48000, 256 };
    ASSERT_TRUE(server.ready()) << server.problem();
    settings.audio.sample_rate = 48000;
    settings.audio.buffer_size = 256;
    auto& first = make();
    ASSERT_TRUE(settle_until([&] { return first.settings()->sampleRateInUse() == 48000; }));
    auto const threads = player_thread_count();

    auto second = qml.create(QStringLiteral("import Zan.Core 1.0\nPlayerApp {}\n"));
    ASSERT_TRUE(second) << qml.errors();
    auto* inert = qobject_cast<PlayerApp*>(second.get());
    EXPECT_EQ(inert->current(), nullptr);
    // The first may have ended a thread of its own start meanwhile.
    EXPECT_LE(player_thread_count(), threads);
    EXPECT_EQ(player_application_exit_code(), 1);

    auto const text = player_file_text(xdg.data() / "log.txt");
    auto const reason = text.find("could not start the application: only one realtime_io");
    ASSERT_NE(reason, std::string::npos) << text;
    EXPECT_NE(text.find("closing application", reason), std::string::npos);
    EXPECT_NE(text.find("destructing app", reason), std::string::npos);

    second.reset();
    load(save("song.zan"));
    EXPECT_EQ(first.baseName(), QStringLiteral("song"));
    // Its stream closes before the server goes.
    close();
}

// The root's audio messages, by type and text.
std::vector<std::pair<model::message_type, std::string>> player_audio_messages(PlayerApp& root)
{
    std::vector<std::pair<model::message_type, std::string>> told;
    for (auto const& m : root.current()->messenger.messages)
        if (m.id == "audio_engine::config")
            told.emplace_back(m.type, m.content);
    return told;
}

// No sound server and no other device: one error names the device and the
// reason, and Play stays off and says it again.
TEST_F(player_root, without_a_device_one_error_names_it_and_play_stays_off)
{
    zan::test::use_no_jack_server();
    auto& root = make();
    ASSERT_TRUE(root.current());
    if (!root.settings()->availableDevices().isEmpty())
        GTEST_SKIP() << "this machine has an audio device besides JACK";
    decltype(player_audio_messages(root)) const expected{
        { model::message_type::error,
          "Could not open the audio device 'default': no audio output device was found" }
    };
    ASSERT_TRUE(settle_until([&] { return !player_audio_messages(root).empty(); }));
    EXPECT_EQ(player_audio_messages(root), expected);
    EXPECT_EQ(root.messenger()->count(), 1);

    root.messenger()->dismissAll();
    ASSERT_TRUE(settle_until([&] { return root.messenger()->count() == 0; }));
    auto* const player = root.arrangement()->player();
    QSignalSpy playing{ player, &Player::playingChanged };
    player->play(true);
    ASSERT_TRUE(settle_until([&] { return !player_audio_messages(root).empty(); }))
      << "play said nothing";
    EXPECT_EQ(player_audio_messages(root), expected);
    EXPECT_EQ(playing.count(), 0);
    EXPECT_FALSE(player->playing());
    close();
}

// A 48 kHz server: the rate nobody chose opens at the server's rate without a
// word; a chosen rate it refuses is told once, as a notice, and a restart for
// another change does not tell it again.
TEST_F(player_root, a_refused_chosen_rate_warns_once_and_the_default_says_nothing)
{
    zan::test::jack_server server{ 48000, 256 };
    ASSERT_TRUE(server.ready()) << server.problem();
    auto& root = make();
    auto* const shown = root.settings();
    ASSERT_TRUE(settle_until([&] { return shown->sampleRateInUse() == 48000; }));
    EXPECT_EQ(shown->bufferSizeInUse(), 256);
    EXPECT_EQ(root.messenger()->count(), 0);
    root.refreshDevices();
    EXPECT_EQ(shown->availableDevices(), QStringList{ "system" }) << "our own client is no device";

    shown->changeSampleRate(96000);
    ASSERT_TRUE(settle_until([&] { return !player_audio_messages(root).empty(); }));
    EXPECT_EQ(
      player_audio_messages(root),
      (decltype(player_audio_messages(root)){
        { model::message_type::info, "Sample rate 96000 not supported, using 48000 instead" } }));
    EXPECT_EQ(root.messenger()->count(), 1);
    EXPECT_EQ(shown->sampleRate(), 96000);
    EXPECT_EQ(shown->sampleRateInUse(), 48000);

    root.messenger()->dismissAll();
    ASSERT_TRUE(settle_until([&] { return root.messenger()->count() == 0; }));
    shown->changeBufferSize(512);
    ASSERT_TRUE(settle_until(
      [&] { return shown->bufferSize() == 512 && shown->sampleRateInUse() == 48000; }));
    // A report of the restart reaches the messages within the next steps.
    for (int i = 0; i < 3; ++i)
        root.step();
    EXPECT_EQ(root.messenger()->count(), 0);
    close();
}

} // namespace
} // namespace zan::qml
