#pragma once

#include "audio/processor.hpp"
#include "lib/flux/cursor.hpp"
#include "lib/flux/reader.hpp"
#include "model/arrangement/track.hpp"
#include "playback/track_processor.hpp"

#include <atomic>
#include <memory>
#include <vector>

namespace zan::playback {

struct track_monitoring_processor_state
{
    model::track track;
    float gain_from = 1.0f;
    float gain = 1.0f;
    float monitor_gain_from = 1.0f;
    float monitor_gain = 1.0f;
    float panning_from = 0.0f;
    float panning = 0.0f;
    bool monitoring = true;
    std::vector<float> discard;
    // Never written: the source of a side without an input channel.
    std::vector<float> silence;
    std::atomic<float> level{ 0.0f };
    std::atomic<bool> clipped{ false };
};

void prepare(std::shared_ptr<track_monitoring_processor_state> const& state,
             audio::settings const& s);
// Real-time thread: true when it copied input.
bool process(std::shared_ptr<track_monitoring_processor_state> const& state,
             audio::context const& ctx);

// Lets a recording track hear its input. User thread.
class track_monitoring_processor
  : public audio::processor<track_monitoring_processor_state, audio::committer>
{
  public:
    track_monitoring_processor(audio::engine& e,
                               flux::reader<model::track> track,
                               flux::reader<bool> monitoring,
                               flux::cursor<meter_value> meter);
    track_monitoring_processor(track_monitoring_processor&&) = default;

    // Publishes the meter while monitoring.
    void commit() override;

    flux::reader<model::track> track;
    flux::reader<bool> monitoring;
    flux::cursor<meter_value> meter;
};

} // namespace zan::playback
