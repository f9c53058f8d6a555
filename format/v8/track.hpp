#pragma once

#include "format/v2/audio_outputs.hpp"
#include "format/v3/ids.hpp"
#include "lib/persist/vector.hpp"
#include "model/arrangement/record_fields.hpp"
#include "util/shared_text.hpp"

#include <cstdint>
#include <string>

namespace zan::format::v8 {

// A track records from the first two input channels unless it says otherwise.
inline const persist::vector<std::int32_t> default_audio_inputs{ 0, 1 };

struct track
{
    v3::track_id id;
    util::shared_text name;
    float gain = 1.0f;
    float panning = 0.0f;
    // 0-based channels. An empty array in a text keeps these defaults.
    persist::vector<std::int32_t> audio_outputs = v2::default_audio_outputs;
    persist::vector<std::int32_t> audio_inputs = default_audio_inputs;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("id", &track::id),
                                  model::field("name", &track::name),
                                  model::field("gain", &track::gain),
                                  model::field("panning", &track::panning),
                                  model::field("audio_outputs", &track::audio_outputs),
                                  model::field("audio_inputs", &track::audio_inputs) };
    }
    friend bool operator==(track const&, track const&) = default;
};

} // namespace zan::format::v8
