#pragma once

#include "format/version.hpp"
#include "model/arrangement/record_fields.hpp"

#include <string>

// Version 1: a JSON wrapper around a whole legacy text document.
namespace zan::format::v1 {

struct data_t
{
    std::string artist;
    std::string title;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("artist", &data_t::artist),
                                  model::field("title", &data_t::title) };
    }
    friend bool operator==(data_t const&, data_t const&) = default;
};

// Read and left unused: the legacy text names no artist or title.
struct metadata_t
{
    std::string type;
    data_t data;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("type", &metadata_t::type),
                                  model::field("data", &metadata_t::data) };
    }
    friend bool operator==(metadata_t const&, metadata_t const&) = default;
};

struct document_t
{
    format::version version{ 1, 0, 0 };
    metadata_t metadata;
    // The legacy text document.
    std::string arrangement;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("version", &document_t::version),
                                  model::field("metadata", &document_t::metadata),
                                  model::field("arrangement", &document_t::arrangement) };
    }
    friend bool operator==(document_t const&, document_t const&) = default;
};

} // namespace zan::format::v1
