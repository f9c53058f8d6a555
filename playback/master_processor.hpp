#pragma once

#include "audio/processor.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux/sensor.hpp"

#include <atomic>
#include <memory>
#include <utility>

namespace zan::playback {

struct master_processor_state
{
    // Peak level of the master output; exchanged by the real-time thread.
    std::atomic<float> level{ 0.0f };
    // Set by the real-time thread when a block clipped, cleared by the reader.
    std::atomic<bool> clipped{ false };
    // Ramps: where the running ramp began, the value reached, the target.
    float gain_from = 1.0f;
    float gain = 1.0f;
    float gain_target = 1.0f;
    float panning_from = 0.0f;
    float panning = 0.0f;
    float panning_target = 0.0f;
};

void prepare(std::shared_ptr<master_processor_state> const& state, audio::settings const& s);
// Real-time thread: gain, panning and meter in place on the mixed output.
bool process(std::shared_ptr<master_processor_state> const& state, audio::context const& ctx);

// The first stage of the master chain: the arrangement's gain and panning,
// then the meter. User thread.
class master_processor
  : public audio::processor<master_processor_state, audio::committer, audio::effect>
{
  public:
    master_processor(audio::engine& e, flux::reader<float> gain, flux::reader<float> panning);

    void commit() override;

    flux::reader<float> gain;
    flux::reader<float> panning;
    // (level, clipped since the last reading).
    flux::sensor<std::pair<float, bool>> meter;
};

} // namespace zan::playback
