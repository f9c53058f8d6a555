/*
 * Resolves a track's channel indices to sample pointers for one block. route_outputs comes first,
 * the caller then writes through the routed context, and fold_shared ends the block while the
 * discard buffer still holds the right side.
 */
#include "playback/output_routing.hpp"

#include "audio/sample_ops.hpp"

#include <algorithm>
#include <cstdint>

namespace zan::playback {

namespace {

// Negative indices come from documents and the interface like any other and
// would address memory before the channel arrays.
bool names_channel(model::channel_list const& list, std::size_t k, int count)
{
    if (k >= list.size())
        return false;
    auto const i = list[k];
    return i >= 0 && i < count;
}

} // namespace

void route_outputs(routed_outputs& r,
                   model::channel_list const& outputs,
                   audio::context const& ctx,
                   std::vector<float>& discard)
{
    auto const c = ctx.channels;
    auto* const spare = discard.data();
    r.shared = nullptr;
    for (std::size_t k = 0; k < 2; ++k)
        r.sides[k] = names_channel(outputs, k, c) ? ctx.outputs[outputs[k]] : spare;
    // Two unusable sides are equal too, both being the discard buffer, hence the first test.
    // Outputs {3, 3} on eight channels give left = channel 3, right = discard, shared = channel 3.
    if (r.sides[0] != spare && r.sides[0] == r.sides[1]) {
        r.shared = r.sides[0];
        r.sides[1] = spare;
    }
    if (r.sides[0] == spare || r.sides[1] == spare) {
        // Clears no more than the discard buffer holds, even if the block is longer.
        auto const n =
          std::min<std::int64_t>(ctx.frames, static_cast<std::int64_t>(discard.size()));
        std::fill_n(spare, std::max<std::int64_t>(n, 0), 0.0f);
    }
    r.context = ctx;
    // The context now points into r itself, so a copy of r would still refer to the original's
    // sides.
    r.context.outputs = r.sides;
    r.context.channels = std::min(c, 2);
}

void fold_shared(routed_outputs const& r, std::vector<float> const& discard)
{
    if (!r.shared)
        return;
    float const* in[] = { discard.data() };
    float* out[] = { r.shared };
    audio::merge(in, out, r.context.frames, 1);
}

float const* input_side(model::channel_list const& inputs,
                        std::size_t k,
                        audio::context const& ctx,
                        std::vector<float> const& silence)
{
    // The channel array itself may be null, so it is tested before any index is used.
    if (!ctx.inputs || !names_channel(inputs, k, ctx.in_channels))
        return silence.data();
    return ctx.inputs[inputs[k]];
}

} // namespace zan::playback
