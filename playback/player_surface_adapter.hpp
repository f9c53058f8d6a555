/*
 * Forwards the remote control's calls to the arrangement player and hands out readers that belong
 * to the player, its playhead and its timeline. It keeps no playback state of its own; the item
 * index is the one value it converts.
 */
#pragma once

#include "osc_api/player_surface.hpp"
#include "playback/arrangement_player.hpp"

#include <cstdint>

namespace zan::playback {

// The arrangement player as the remote control sees it. GUI thread only; the
// player must outlive it.
class player_surface_adapter final : public osc_api::player_surface
{
  public:
    // The mapping to a fixed 64-bit index is built once here, so item_index() returns the same
    // mapped reader instead of mapping on each call.
    explicit player_surface_adapter(arrangement_player& player)
      : player_{ player }
      , item_index_{ player.timeline.index.map(
          [](std::size_t i) { return static_cast<std::uint64_t>(i); }) }
    {
    }

    void play(bool reset) override { player_.play(reset); }
    void stop() override { player_.stop(); }
    void pause() override { player_.pause(); }
    double next() const override { return player_.next(); }
    double prev() const override { return player_.prev(); }
    // Goes straight to the playhead, not through the player as play, stop and pause do.
    void move(double seconds) override { player_.playhead.move(seconds); }

    flux::reader<bool> playing() const override { return player_.is_playing; }
    flux::reader<double> position() const override { return player_.playhead.position; }
    flux::reader<std::uint64_t> item_index() const override { return item_index_; }
    flux::reader<model::arrangement> arrangement() const override { return player_.arrangement; }
    flux::reader<model::timeline_state> timeline_state() const override
    {
        return player_.timeline.timeline;
    }

  private:
    arrangement_player& player_;
    flux::reader<std::uint64_t> item_index_;
};

} // namespace zan::playback
