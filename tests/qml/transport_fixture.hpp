/*
 * Runs a Player on a small store in place of the whole application's. The player gets the store's
 * context and readers on single fields of one model, so what it dispatches passes through the
 * reducer here, which counts two kinds of timeline action and updates the model. Tests alter that
 * model through change(), which goes through the same reducer.
 */
#pragma once

#include "qml/player.hpp"
#include "tests/playback/player_fixture.hpp"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>

namespace zan::qml::test {

namespace pt = playback::test;

// Track 1 with its region at 0–3 s in one section of 4 s, still playback.
inline pt::player_model one_track_model()
{
    return pt::model_of(pt::arrangement_with_tracks({ 1 }), { 1 });
}

// A small store of what the transport reads, on a manual loop, counting the
// re-choices the player asks for and the plays it starts.
struct transport_store
{
    using store_t = flux::store<pt::player_action, pt::player_model>;

    // The reducer captures `this` to reach the counters, so the object must stay at its address
    // while the store is in use.
    explicit transport_store(pt::player_model initial)
      : store{ std::move(initial),
               [this](pt::player_model m, pt::player_action a) {
                   // Timeline actions go through the model's own update with the current
                   // arrangement, a change_model replaces the model with its function's result,
                   // and other actions leave it as it was.
                   std::visit(
                     model::overloaded{
                       [&](model::timeline_state_action& t) {
                           if (std::holds_alternative<model::rechoose_timeline_state_action>(t))
                               ++rechoices;
                           if (std::holds_alternative<model::update_timeline_state_gesture_action>(
                                 t))
                               ++plays;
                           m.timeline = model::update(m.timeline, t, m.arrangement);
                       },
                       [&](pt::change_model& c) { m = c.fn(std::move(m)); },
                       [&](auto&) {} },
                     a);
                   return m;
               },
               loop }
    {
    }

    // The player works on this store's context and readers, so the store should outlive it.
    std::unique_ptr<Player> make_player(
      audio::engine& engine,
      flux::reader<std::string> document_path = flux::make_constant(std::string{}))
    {
        return std::make_unique<Player>(engine,
                                        playback::player_context{ store.get_context() },
                                        store[&pt::player_model::timeline],
                                        store[&pt::player_model::arrangement],
                                        store[&pt::player_model::params],
                                        store[&pt::player_model::cache],
                                        store[&pt::player_model::selection],
                                        std::move(document_path),
                                        store[&pt::player_model::recording]);
    }

    // `fn` must return the whole model, not just the edited field, as its result replaces the old
    // one.
    void change(std::function<pt::player_model(pt::player_model)> fn)
    {
        store.dispatch(pt::change_model{ std::move(fn) });
        store.step();
    }

    int rechoices = 0;
    // Each play marks a gesture of its own.
    int plays = 0;
    // Declared before the store, which is built with it, so it is constructed first and destroyed
    // last.
    flux::manual_event_loop loop;
    store_t store;
};

} // namespace zan::qml::test
