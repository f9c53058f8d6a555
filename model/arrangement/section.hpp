#pragma once

#include "lib/persist/map.hpp"
#include "model/arrangement/beats.hpp"
#include "model/arrangement/ids.hpp"
#include "model/arrangement/record_fields.hpp"
#include "model/arrangement/region.hpp"
#include "model/arrangement/signature.hpp"
#include "util/shared_text.hpp"

#include <optional>
#include <string>

namespace zan::model {

// One lane per track id; a track without regions here may have no lane.
using lanes = persist::map<track_id, lane>;

struct section
{
    section_id id;
    util::shared_text name;
    audio::beats_t duration = 0.0;
    model::lanes regions;
    // Absent: the arrangement's tempo and signature apply.
    std::optional<double> bpm;
    std::optional<model::signature> signature;

    static constexpr auto fields()
    {
        return field_list{ field("id", &section::id),
                           field("name", &section::name),
                           field("duration", &section::duration),
                           field("regions", &section::regions),
                           field("bpm", &section::bpm),
                           field("signature", &section::signature) };
    }
    friend bool operator==(section const& a, section const& b) { return fields_equal(a, b); }
};

} // namespace zan::model
