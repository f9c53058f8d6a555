/*
 * Describes one section: its identity and name, its length, the regions each track plays in it,
 * and an optional tempo and signature of its own.
 */
#pragma once

#include "format/v2/ids.hpp"
#include "format/v3/ids.hpp"
#include "format/v7/region.hpp"
#include "format/v7/signature.hpp"
#include "lib/persist/map.hpp"
#include "lib/persist/vector.hpp"
#include "model/arrangement/record_fields.hpp"
#include "util/shared_text.hpp"

#include <optional>
#include <string>

namespace zan::format::v8 {

struct section
{
    v2::section_id id;
    util::shared_text name;
    // Counted in beats, so the time it takes depends on the tempo: 16 beats last 8 seconds at 120
    // bpm.
    double duration = 16.0; // beats
    // One lane per track, its regions in order.
    persist::map<v3::track_id, persist::vector<v7::region>> regions;
    // Empty: the arrangement's tempo and signature apply.
    std::optional<double> bpm;
    // Independent of bpm: a section may set either one and leave the other to the arrangement.
    std::optional<v7::signature> signature;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("id", &section::id),
                                  model::field("name", &section::name),
                                  model::field("duration", &section::duration),
                                  model::field("regions", &section::regions),
                                  model::field("bpm", &section::bpm),
                                  model::field("signature", &section::signature) };
    }
    friend bool operator==(section const&, section const&) = default;
};

} // namespace zan::format::v8
