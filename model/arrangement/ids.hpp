#pragma once

#include "util/uuid.hpp"

// Typed identifiers of the document's entities and of the run-time objects
// that the model names.
namespace zan::model {

struct arrangement;
struct track;
struct section;
struct form;
struct region;

struct audio_file_tag
{};
struct gesture_tag
{};
struct session_tag
{};

using arrangement_id = util::uuid_for<arrangement>;
using track_id = util::uuid_for<track>;
using section_id = util::uuid_for<section>;
using form_id = util::uuid_for<form>;
using region_id = util::uuid_for<region>;
using audio_file_id = util::uuid_for<audio_file_tag>;
using gesture_id = util::uuid_for<gesture_tag>;
using session_id = util::uuid_for<session_tag>;

} // namespace zan::model
