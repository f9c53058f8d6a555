/*
 * Adds a uuid to version 8's arrangement by inheritance and pairs the result with version 8's
 * editor, unchanged, as the version 9 document.
 */
#pragma once

#include "format/v3/document_type.hpp"
#include "format/v8/arrangement.hpp"
#include "format/v8/editor.hpp"
#include "model/arrangement/record_fields.hpp"
#include "util/uuid.hpp"

namespace zan::format::v9 {

struct arrangement_tag
{};
using arrangement_id = util::uuid_for<arrangement_tag>;

// Version 8's arrangement with an identity in front.
struct arrangement : v8::arrangement
{
    arrangement_id id;

    static constexpr auto fields()
    {
        // Builds on the inherited list, so a field added there appears here too, after the id.
        return model::concat(model::field_list{ model::field("id", &arrangement::id) },
                             v8::arrangement::fields());
    }
    friend bool operator==(arrangement const&, arrangement const&) = default;
};

using document = v3::document_type<9, arrangement, v8::editor>;

} // namespace zan::format::v9
