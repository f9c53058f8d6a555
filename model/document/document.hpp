#pragma once

#include "format/version.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/arrangement/record_fields.hpp"
#include "model/editor/editor.hpp"

#include <filesystem>
#include <string>
#include <variant>

namespace zan::model {

// A document as loading gives it and saving takes it. Copies share the
// arrangement's and the editor's persistent containers.
struct document_t
{
    // The version the input declared; a save writes the current one.
    format::version version;
    model::arrangement arrangement;
    model::editor editor;
    // The commit of the build that last saved the document.
    std::string saved_with_composer_version;

    static constexpr auto fields()
    {
        return field_list{ field("version", &document_t::version),
                           field("arrangement", &document_t::arrangement),
                           field("editor", &document_t::editor),
                           field("saved_with_composer_version",
                                 &document_t::saved_with_composer_version) };
    }
    friend bool operator==(document_t const& a, document_t const& b) { return fields_equal(a, b); }
};

// A new document, not stored anywhere yet.
struct document_location_none
{
    friend bool operator==(document_location_none const&, document_location_none const&) = default;
};

struct document_location_url
{
    std::string url;

    friend bool operator==(document_location_url const&, document_location_url const&) = default;
};

struct document_location_file
{
    std::filesystem::path path;

    friend bool operator==(document_location_file const&, document_location_file const&) = default;
};

// A bundle on disk; the path names the archive.
struct document_location_bundle_file
{
    std::filesystem::path path;

    friend bool operator==(document_location_bundle_file const&,
                           document_location_bundle_file const&) = default;
};

// A bundle held in memory; the url is empty when it was given as bytes.
struct document_location_bundle_url
{
    std::string url;

    friend bool operator==(document_location_bundle_url const&,
                           document_location_bundle_url const&) = default;
};

// Where a document came from or goes to; audio paths are resolved against it.
using document_location = std::variant<document_location_none,
                                       document_location_url,
                                       document_location_file,
                                       document_location_bundle_file,
                                       document_location_bundle_url>;

} // namespace zan::model
