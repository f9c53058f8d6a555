/*
 * Runs an arrangement player against a small model in a store, with the test deciding when each
 * part moves. The builders make an arrangement, and model_of adds a timeline and cached audio to
 * it. The player reads the model through the store's readers and dispatches actions back, which
 * the reducer applies or counts. The fixture at the end joins this to an engine on the test
 * backend and advances both one block at a time.
 */
#pragma once

#include "lib/flux/event_loop.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux/store.hpp"
#include "model/arrangement/overloaded.hpp"
#include "model/timeline/expansion.hpp"
#include "playback/arrangement_player.hpp"
#include "tests/playback/track_fixture.hpp"

#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace zan::playback::test {

// The parts of the application's model the player reads.
struct player_model
{
    model::arrangement arrangement;
    model::timeline_state timeline;
    model::playback_params params = still_params();
    model::selection selection = model::empty_selection();
    model::audio_cache cache;
    model::recording_settings recording;

    friend bool operator==(player_model const&, player_model const&) = default;
};

// A test's own change of the model, as an edit or a gesture would make it.
struct change_model
{
    std::function<player_model(player_model)> fn;
};

using player_action = std::variant<model::timeline_state_action,
                                   model::audio_cache_action,
                                   model::edit_regions_action,
                                   model::relink_recorded_audio_action,
                                   model::message,
                                   change_model>;

inline model::track_id track_id_of(std::uint64_t n)
{
    return id<model::track_id>(n);
}

// Takes and returns the arrangement by value, so it can serve inside a change_model function. The
// containers' insert and push_back return the new container, hence the assignments.
inline model::arrangement with_track(model::arrangement a, std::uint64_t n)
{
    auto t = track_of();
    t.id = track_id_of(n);
    t.name = "track " + std::to_string(n);
    a.tracks = a.tracks.insert(t);
    a.track_order = a.track_order.push_back(t.id);
    return a;
}

inline model::arrangement without_track(model::arrangement a, std::uint64_t n)
{
    a.tracks = a.tracks.erase(track_id_of(n));
    return a;
}

// One section of 8 beats at 120 bpm (4 s) played once, in which track k
// (of the given ones) holds region 10 k over audio k from 0 s to 3 s.
inline model::arrangement arrangement_with_tracks(std::vector<std::uint64_t> const& tracks)
{
    auto doc = model::test::document{};
    auto lanes = model::lanes{};
    for (auto k : tracks) {
        auto r = sound_region(10 * k, 0.0, 3.0, k);
        lanes = lanes.set(track_id_of(k), model::lane{ r });
        // An empty entry is enough here: the samples come from the cache that model_of fills.
        doc.a.audio_files = doc.a.audio_files.set(id<model::audio_file_id>(k), {});
    }
    auto const s = doc.add_section(1, 8.0, lanes);
    auto const f = doc.add_form(1);
    doc.start(f, s, 1.0f);
    doc.a.timeline = { s };
    for (auto k : tracks)
        doc.a = with_track(doc.a, k);
    return doc.a;
}

// The cached audio ids are given apart from the arrangement's tracks, so a test can leave a
// track's audio out of the cache.
inline player_model model_of(model::arrangement a, std::vector<std::uint64_t> const& audio)
{
    auto m = player_model{};
    // Must come before the next line, which moves the arrangement away.
    m.timeline = model::initial_timeline(util::random_engine{}, a, a.timeline);
    m.arrangement = std::move(a);
    auto sounds = std::vector<std::pair<std::uint64_t, audio::stereo_buffer>>{};
    // 4 * 48000 = 192000 frames, 4 s, so the ramp outlasts the 3 s regions of
    // arrangement_with_tracks.
    for (auto k : audio)
        sounds.emplace_back(k, ramp_audio(4 * rate, rate));
    m.cache = cache_of(sounds);
    return m;
}

// An arrangement player on a given engine over a small store on a manual
// loop, whose reducer keeps what the player dispatched.
struct player_store
{
    player_store(audio::engine& e, player_model initial)
      : store{ std::move(initial),
               [this](player_model m, player_action a) {
                   // Timeline actions are recorded and then applied against the arrangement of the
                   // same model, so the player sees their effect as it would in the application.
                   // The remaining kinds are only counted and leave the model as it was.
                   std::visit(model::overloaded{ [&](model::timeline_state_action& t) {
                                                    timeline_actions.push_back(t);
                                                    m.timeline =
                                                      model::update(m.timeline, t, m.arrangement);
                                                },
                                                 [&](change_model& c) { m = c.fn(std::move(m)); },
                                                 [&](auto&) { ++other_actions; } },
                              a);
                   return m;
               },
               loop }
      , player{ e,
                store.get_context(),
                store[&player_model::timeline],
                store[&player_model::arrangement],
                store[&player_model::params],
                store[&player_model::cache],
                store[&player_model::selection],
                flux::make_constant(std::string{}),
                store[&player_model::recording] }
    {
    }

    // Steps the store but runs no commit and no block; the engine moves on only with the next
    // cycle.
    void change(std::function<player_model(player_model)> fn)
    {
        store.dispatch(change_model{ std::move(fn) });
        store.step();
    }

    // Counts from construction on, so a test interested in one change compares the numbers before
    // and after it.
    std::size_t count_of_rechoices() const
    {
        return static_cast<std::size_t>(
          std::count_if(timeline_actions.begin(), timeline_actions.end(), [](auto const& a) {
              return std::holds_alternative<model::rechoose_timeline_state_action>(a);
          }));
    }

    // Members are built in this order and destroyed in reverse: the reducer writes to the two
    // records, the store needs the loop, and the player reads from the store.
    std::vector<model::timeline_state_action> timeline_actions;
    int other_actions = 0;
    flux::manual_event_loop loop;
    flux::store<player_action, player_model> store;
    arrangement_player player;
};

// The player over the test backend. A cycle: engine commit, loop, store step,
// one block.
struct player_fixture
  : engine_fixture
  , player_store
{
    // The engine base comes first because the player holds on to its engine from construction; the
    // player is also gone before the engine is.
    explicit player_fixture(
      player_model initial,
      audio::settings s = block_settings(),
      zan::test::test_backend::mode m = zan::test::test_backend::mode::calling_thread)
      : engine_fixture{ std::move(s), m }
      , player_store{ eng, std::move(initial) }
    {
        // Only now, with the player built, so that the first block already takes in its lists.
        start();
    }

    void cycle()
    {
        // The commit comes first, so what the player sends during this cycle's store step waits
        // for the commit of the next cycle. A test may thus need one cycle more to hear a change.
        eng.commit();
        loop.run();
        store.step();
        backend.run(config->buffer_size);
    }

    // With the default settings 375 cycles run 375 * 512 = 192000 frames, the 4 s of one section;
    // the block run by the constructor is not among them.
    void run(int blocks)
    {
        for (int k = 0; k < blocks; ++k)
            cycle();
    }
};

} // namespace zan::playback::test
