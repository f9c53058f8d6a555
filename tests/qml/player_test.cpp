/*
 * Drives the transport block by block on a test audio backend, so playback advances only when a
 * test asks for it. A test builds its model and player with make(), sends commands, and calls
 * cycle() to carry them through the engine, the loop and the store before it reads properties or
 * signals. The functions that turn an item index into section, position and tempo are tested
 * without an engine. The last fixture puts the player on the composer's store and follows a
 * recorder's error to the messages.
 */
#include "qml/player.hpp"
#include "tests/qml/support/hostile_walker.hpp"
#include "tests/qml/support/qml_fixture.hpp"
#include "tests/qml/transport_fixture.hpp"
#include "tests/support/log_capture.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace zan::qml {
namespace {

using test::one_track_model;
namespace pt = playback::test;

// Two sections of 8 s and 12 s, both at 120 bpm, nothing in them.
pt::player_model two_items_model()
{
    auto m = pt::player_model{};
    m.timeline = pt::timeline_with({ pt::item_of(1, 0.0, 8.0), pt::item_of(2, 8.0, 20.0) }, {});
    return m;
}

// The transport on the test backend; a cycle is an engine commit, the
// store's step and one block.
class qml_player : public testing::Test
{
  protected:
    // Must come first in a test: player(), change() and cycle() use the store and player made
    // here. The engine starts only once the player is attached to it.
    void make(pt::player_model initial)
    {
        store_ = std::make_unique<test::transport_store>(std::move(initial));
        player_ = store_->make_player(engine.eng);
        engine.start();
    }

    Player& player() { return *player_; }

    // The order matters: the commit, the loop and the step handle what was commanded before the
    // call, and the block runs last. What that block changes can only be picked up by the next
    // pass, which is why tests that read the playhead run at least two.
    void cycle(int blocks = 1)
    {
        for (int k = 0; k < blocks; ++k) {
            engine.eng.commit();
            store_->loop.run();
            store_->store.step();
            engine.backend.run(engine.config->buffer_size);
        }
    }

    void change(std::function<pt::player_model(pt::player_model)> fn) { store_->change(fn); }
    int rechoices() const { return store_->rechoices; }

    // Moves the playhead and lets the move reach the readers.
    void place_playhead(double seconds)
    {
        player().move(seconds);
        cycle(2);
    }

    zan::test::log_capture logs;
    test::qml_engine qml;
    pt::engine_fixture engine;
    std::unique_ptr<test::transport_store> store_;
    // Declared last so that it is destroyed first, while the store and the engine it was made from
    // still exist.
    std::unique_ptr<Player> player_;
};

struct skip_row
{
    double at;
    double next;
    double prev;
};

TEST_F(qml_player, next_and_prev_give_item_starts_and_never_move_the_playhead)
{
    make(two_items_model());
    // From 8.0, the exact start of the second item, prev gives 0.0 and not 8.0, just as it does
    // from 15.0 inside that item. From 25.0, past the end, next gives the end at 20.0 and prev the
    // last item's start at 8.0.
    std::vector<skip_row> const rows{
        { 3.0, 8.0, 0.0 }, { 8.0, 20.0, 0.0 }, { 15.0, 20.0, 0.0 }, { 25.0, 20.0, 8.0 }
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.at);
        place_playhead(r.at);
        ASSERT_DOUBLE_EQ(player().playheadS(), r.at);
        EXPECT_DOUBLE_EQ(player().next(), r.next);
        EXPECT_DOUBLE_EQ(player().prev(), r.prev);
        // Had next() or prev() queued a move, these two cycles would let it show before the
        // playhead is compared again.
        cycle(2);
        EXPECT_DOUBLE_EQ(player().playheadS(), r.at);
    }
}

TEST_F(qml_player, an_empty_timeline_shows_the_start_and_the_arrangements_tempo)
{
    auto m = pt::player_model{};
    m.arrangement.bpm = 97.0;
    make(m);
    place_playhead(5.0);
    EXPECT_EQ(player().next(), 0.0);
    EXPECT_EQ(player().prev(), 0.0);
    EXPECT_EQ(player().sectionId(), QString{});
    EXPECT_EQ(player().position(), 0);
    EXPECT_EQ(player().bpm(), 97.0);

    // The spy is attached after the first tempo is in place, so its one signal belongs to the
    // change from 97 to 61. No cycle() is needed: change() alone carries the new tempo to the
    // property.
    QSignalSpy bpm{ &player(), &Player::bpmChanged };
    change([](pt::player_model m) {
        m.arrangement.bpm = 61.0;
        return m;
    });
    ASSERT_EQ(bpm.count(), 1);
    EXPECT_EQ(bpm.at(0).at(0).toDouble(), 61.0);
}

struct index_row
{
    const char* name;
    std::size_t index;
    QString section;
    int position;
    double bpm;
};

TEST(qml_player_index, section_position_and_tempo_fold_an_index_past_the_end_back)
{
    auto first = pt::item_of(1, 0.0, 8.0);
    first.bpm = 90.0;
    auto last = pt::item_of(2, 8.0, 20.0);
    last.bpm = 140.0;
    auto const t = pt::timeline_with({ first, last }, {});
    auto const text = [](std::uint64_t n) {
        return QString::fromStdString(pt::id<model::section_id>(n).to_string());
    };
    // With two items, index 2 equals the item count and folds back onto the last one. Index 3 does
    // not fold: it gives no section, itself as the position and the fallback tempo of 120.
    std::vector<index_row> const rows{
        { "first item", 0, text(1), 0, 90.0 },
        { "last item", 1, text(2), 1, 140.0 },
        { "past the end by one", 2, text(2), 1, 140.0 },
        { "beyond that", 3, QString{}, 3, 120.0 },
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(section_id_at(t, r.index), r.section);
        EXPECT_EQ(position_at(t, r.index), r.position);
        EXPECT_EQ(bpm_at(t, r.index, 120.0), r.bpm);
    }
    // Here index 0 equals the item count as well, but there is no last item to fold onto, so the
    // fallbacks answer.
    auto const empty = model::timeline_state{};
    EXPECT_EQ(section_id_at(empty, 0), QString{});
    EXPECT_EQ(position_at(empty, 0), 0);
    EXPECT_EQ(bpm_at(empty, 0, 120.0), 120.0);
}

TEST_F(qml_player, play_pause_and_stop_follow_the_engine)
{
    make(one_track_model());
    QSignalSpy playing{ &player(), &Player::playingChanged };
    player().play();
    EXPECT_FALSE(player().playing()) << "nothing changes before the engine commits";
    cycle(4);
    EXPECT_EQ(rechoices(), 0) << "play() is play(false): no re-choice in still playback";
    ASSERT_EQ(playing.count(), 1);
    EXPECT_TRUE(playing.at(0).at(0).toBool());
    EXPECT_GT(player().playheadS(), 0.0);
    EXPECT_EQ(player().sectionId(),
              QString::fromStdString(pt::id<model::section_id>(1).to_string()));

    player().pause();
    cycle(2);
    EXPECT_FALSE(player().playing());
    // Blocks keep running during the pause, so an equal playhead two cycles later shows that they
    // no longer advance it.
    auto const held = player().playheadS();
    cycle(2);
    EXPECT_EQ(player().playheadS(), held);

    player().stop();
    // Stop and play go out in the same turn, with no cycle between them, and the later one
    // decides. The argument true asks for the re-choice, which must happen once although four
    // blocks run.
    player().play(true);
    cycle(4);
    EXPECT_EQ(rechoices(), 1);
    EXPECT_TRUE(player().playing());
    player().stop();
    cycle(2);
    EXPECT_FALSE(player().playing());
}

// What a row's commands must lead to: the intents sent, in order; how many times playback starts,
// counted from the row's beginning; and the status after four cycles.
struct intent_row
{
    char const* name;
    std::function<void(Player&)> commands;
    std::vector<bool> intents;
    int plays;
    playback::play_status status;
};

// Where a store holds the transport's intent, each command reaches it in
// order and the playhead only once the store's step has reduced it; a play
// commanded before a record in the same turn starts playback once.
TEST_F(qml_player, commands_reach_a_store_holding_the_intent_first_and_the_playhead_after)
{
    make(one_track_model());
    std::vector<bool> intents;
    // Notes the intent at once, then dispatches a change that leaves the model as it was. That
    // gives the store a step to reduce, which the playhead's part of the command waits for.
    player().player.hold_intent_in(model::transport_context{
      [&](model::status_action a) {
          intents.push_back(std::get<model::update_playing_status_action>(a).value);
          return store_->store.dispatch(pt::change_model{ [](pt::player_model m) { return m; } });
      },
      store_->loop });
    using playback::play_status;
    // Intent and result differ for a pause from stopped: it sends true like a play, yet starts
    // nothing and ends as paused. A play followed by a stop still counts one start, because both
    // commands are carried out in order.
    std::vector<intent_row> const rows{
        { "play", [](Player& p) { p.play(false); }, { true }, 1, play_status::playing },
        { "play, then record",
          [](Player& p) {
              p.play(false);
              p.record(true);
          },
          { true, true },
          1,
          play_status::playing },
        { "record alone", [](Player& p) { p.record(true); }, { true }, 1, play_status::playing },
        { "play, then stop",
          [](Player& p) {
              p.play(false);
              p.stop();
          },
          { true, false },
          1,
          play_status::stopped },
        { "pause from stopped", [](Player& p) { p.pause(); }, { true }, 0, play_status::paused },
    };
    auto const& status = player().player.playhead.status;
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row starts from stopped and not recording. The reset sends intents of its own, so
        // the list is cleared and the start count taken only after it has gone through.
        player().stop();
        player().stopRecording();
        cycle(2);
        intents.clear();
        auto const before = store_->plays;
        r.commands(player());
        // No cycle has run since the commands, so the intents are already complete while the
        // playhead still has its old status.
        EXPECT_EQ(status.latest(), play_status::stopped) << "before the store's step";
        EXPECT_EQ(intents, r.intents);
        cycle(4);
        EXPECT_EQ(status.latest(), r.status);
        EXPECT_EQ(store_->plays - before, r.plays);
    }
}

TEST_F(qml_player, the_player_expands_exactly_when_playback_is_dynamic)
{
    struct row
    {
        bool dynamic;
        bool expand;
    };
    make(one_track_model());
    for (auto r :
         { row{ false, true }, row{ true, false }, row{ true, true }, row{ false, false } }) {
        change([r](pt::player_model m) {
            m.params.dynamic = r.dynamic;
            m.params.expand = r.expand;
            return m;
        });
        // The model's own expand has no say: dynamic false with expand true must give false, and
        // dynamic true with expand false must give true. The four rows cover both values of each.
        EXPECT_EQ(player().player.params->expand, r.dynamic);
        EXPECT_EQ(player().player.params->dynamic, r.dynamic);
    }
}

TEST_F(qml_player, a_time_that_is_not_finite_is_refused_and_the_playhead_stays)
{
    make(two_items_model());
    // A place away from 0 lets the test tell a refused move from one that fell back to the start.
    place_playhead(12.5);
    EXPECT_DOUBLE_EQ(player().playheadS(), 12.5);
    for (double bad : { std::nan(""),
                        std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity() }) {
        // Cleared for each value, so the count of one shows that this very move logged its error,
        // and logged it once.
        logs.clear();
        player().move(bad);
        cycle(2);
        EXPECT_DOUBLE_EQ(player().playheadS(), 12.5);
        EXPECT_EQ(logs.count("error on move"), 1u) << testing::PrintToString(logs.texts());
    }
}

TEST_F(qml_player, a_meter_asked_for_before_its_track_shows_it_once_it_plays)
{
    // Track 2 is taken out of the arrangement again, so its id is well formed but has nothing to
    // play yet. A meter for it must still be given, reading 0 without clipping.
    make(pt::model_of(pt::without_track(pt::arrangement_with_tracks({ 1, 2 }), 2), { 1, 2 }));
    auto const tid = QString::fromStdString(pt::track_id_of(2).to_string());
    // The test takes ownership of the meters that meter() returns. Both are asked for with one id
    // and must show the same level later.
    std::unique_ptr<VolumeMeter> early{ player().meter(tid) };
    std::unique_ptr<VolumeMeter> twin{ player().meter(tid) };
    ASSERT_TRUE(early && twin);
    EXPECT_EQ(early->value(), 0.0f);
    EXPECT_FALSE(early->clip());
    QSignalSpy changed{ early.get(), &VolumeMeter::valueChanged };

    // The meters are kept across this change and not asked for again; they have to pick up the
    // track when it appears.
    change([](pt::player_model m) {
        m.arrangement = pt::with_track(m.arrangement, 2);
        return m;
    });
    player().play();
    cycle(8);
    EXPECT_GT(early->value(), 0.0f);
    EXPECT_EQ(twin->value(), early->value());
    EXPECT_GE(changed.count(), 1);
    EXPECT_GT(player().masterMeter()->value(), 0.0f);
    EXPECT_EQ(player().player.meters.size(), 2u);
}

TEST_F(qml_player, a_malformed_track_id_logs_and_gives_no_meter)
{
    make(one_track_model());
    // Taken before the bad ids are tried, so the comparison at the end shows that a refused id
    // leaves no entry behind.
    auto const entries = player().player.meters.size();
    for (auto const& bad : { QStringLiteral("x"), QString{} }) {
        logs.clear();
        EXPECT_EQ(player().meter(bad), nullptr);
        EXPECT_EQ(logs.count("error on meter: invalid uuid"), 1u)
          << testing::PrintToString(logs.texts());
    }
    EXPECT_EQ(player().player.meters.size(), entries);
}

TEST_F(qml_player, qml_reads_the_transport_and_its_meters_through_the_module)
{
    make(one_track_model());
    // The object gets the player and the track id as initial properties, so its bindings have them
    // when they are first evaluated. The property missing holds the null that a malformed id
    // gives.
    auto object =
      qml.create(QStringLiteral(R"(
        import QtQml 2.15
        import Zan.Core 1.0
        QtObject {
            required property Player player
            property bool playing: player.playing
            property real level: player.masterMeter.value
            property var missing: player.meter("x")
            property real track: player.meter(trackId).value
            property string trackId
        }
    )"),
                 { { "player", QVariant::fromValue(&player()) },
                   { "trackId", QString::fromStdString(pt::track_id_of(1).to_string()) } });
    ASSERT_TRUE(object) << qml.errors();
    EXPECT_TRUE(object->property("missing").isNull());
    // The object already exists, so its playing and level turn right only if the properties
    // announce their changes to the bindings.
    player().play();
    cycle(8);
    EXPECT_TRUE(object->property("playing").toBool());
    EXPECT_GT(object->property("level").toDouble(), 0.0);
}

TEST_F(qml_player, hostile_input_is_refused_without_leaking_errors)
{
    make(two_items_model());
    place_playhead(3.0);
    test::hostile_walk how;
    // Two cycles let a move that got through show up in the playhead, which is the state compared
    // here as text.
    how.settle = [this] { cycle(2); };
    how.state = [this] { return std::to_string(player().playheadS()); };
    // The walker calls the transport too; what it must not do is move the
    // playhead to a value it refuses.
    how.skip = { "play", "record", "stop", "pause" };
    auto const failures = test::walk_hostile(player(), logs, how);
    EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
}

} // namespace
} // namespace zan::qml

namespace zan::qml {
namespace {

// The transport over the composer's real store, as the application root
// builds it.
class qml_player_composer : public test::qml_store
{
  protected:
    // Builds the player on first use and starts the engine with it, so a test can load a document
    // beforehand. The readers map the whole application state, so they follow the visible editor
    // and arrangement when those change.
    Player& player()
    {
        if (!player_) {
            auto editor =
              store().map([](model::composer_app const& a) { return model::visible_editor(a); });
            player_ = std::make_unique<Player>(
              engine.eng,
              playback::player_context{ store().get_context() },
              editor[&model::editor::timeline],
              store().map(
                [](model::composer_app const& a) { return model::visible_arrangement(a); }),
              editor[&model::editor::player],
              store().map([](model::composer_app const& a) { return a.audio_cache; }),
              editor[&model::editor::selection],
              flux::make_constant((work() / "song.zan").string()),
              store().map([](model::composer_app const& a) { return a.settings.recording; }));
            engine.start();
        }
        return *player_;
    }

    playback::test::engine_fixture engine;
    // Declared after the engine, so it is destroyed while the engine still exists.
    std::unique_ptr<Player> player_;
};

TEST_F(qml_player_composer, a_recorder_error_reaches_the_messenger)
{
    run(model::test::composer_new_document());
    // Dispatches through the context the recorder's state holds, so the test covers the path from
    // there to the messages without a recording having to fail.
    player().player.recorder.state()->context.dispatch(
      model::error_message("can't record drums: no file could be made for the recording"));
    // The error is only queued by the dispatch; it must be handled before the messages are read.
    settle();
    auto const shown = messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].type, model::message_type::error);
    EXPECT_EQ(shown[0].content, "can't record drums: no file could be made for the recording");
}

} // namespace
} // namespace zan::qml
