#pragma once

#include "format/version.hpp"
#include "model/arrangement/record_fields.hpp"

#include <cstdint>
#include <string>

namespace zan::format::v3 {

// The root object of a JSON document from version 3 on; each version
// brings its own arrangement and editor records.
template<std::int32_t Version, typename Arrangement, typename Editor>
struct document_type
{
    format::version version{ Version, 0, 0 };
    Arrangement arrangement;
    Editor editor;
    // The commit of the build that saved the document.
    std::string saved_with_composer_version;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("version", &document_type::version),
                                  model::field("arrangement", &document_type::arrangement),
                                  model::field("editor", &document_type::editor),
                                  model::field("saved_with_composer_version",
                                               &document_type::saved_with_composer_version) };
    }
    friend bool operator==(document_type const&, document_type const&) = default;
};

} // namespace zan::format::v3
