#pragma once

#include "audio/context.hpp"
#include "model/arrangement/track.hpp"

#include <vector>

namespace zan::playback {

// The two sides of a track on the device's output channels for one block.
// Real-time thread; nothing here allocates.
struct routed_outputs
{
    // Left and right targets: a device channel, or the discard buffer.
    float* sides[2] = { nullptr, nullptr };
    // The block's context with the targets in place of the device channels
    // and at most two channels.
    audio::context context;
    // Both sides named one existing channel: the right side went to discard
    // and is folded into this channel at the end of the block.
    float* shared = nullptr;
};

// A side whose index is missing, negative or not below the channel count
// goes to `discard`, which is cleared for the block when it is used.
void route_outputs(routed_outputs& r,
                   model::channel_list const& outputs,
                   audio::context const& ctx,
                   std::vector<float>& discard);

// Folds the right side kept in `discard` into the shared channel: the
// channel then holds the average of both sides.
void fold_shared(routed_outputs const& r, std::vector<float> const& discard);

// The device input channel named by entry k of `inputs`, or `silence` when
// the entry is missing, negative or not below the input channel count.
float const* input_side(model::channel_list const& inputs,
                        std::size_t k,
                        audio::context const& ctx,
                        std::vector<float> const& silence);

} // namespace zan::playback
