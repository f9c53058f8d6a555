/*
 * Root record of a version-2 document, holding the arrangement and the editing state under a
 * version that defaults to 2.0.0.
 */
#pragma once

#include "format/empty_record.hpp"
#include "format/v2/arrangement.hpp"
#include "format/v2/editor.hpp"
#include "format/version.hpp"
#include "model/arrangement/record_fields.hpp"

namespace zan::format::v2 {

struct document_t
{
    format::version version{ 2, 0, 0 };
    v2::arrangement arrangement;
    v2::editor editor;
    // Entered and left: version 2 stored nothing there.
    empty_record saved_with_composer_version;

    // Equality picks up a new member by itself but this list does not, so a member added above
    // must be named here too or code that walks the list passes it by.
    static constexpr auto fields()
    {
        return model::field_list{ model::field("version", &document_t::version),
                                  model::field("arrangement", &document_t::arrangement),
                                  model::field("editor", &document_t::editor),
                                  model::field("saved_with_composer_version",
                                               &document_t::saved_with_composer_version) };
    }
    friend bool operator==(document_t const&, document_t const&) = default;
};

} // namespace zan::format::v2
