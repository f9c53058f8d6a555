#pragma once

#include "format/v10/device.hpp"
#include "format/v3/document_type.hpp"
#include "format/v8/arrangement.hpp"
#include "format/v8/editor.hpp"
#include "model/arrangement/record_fields.hpp"
#include "util/uuid.hpp"

namespace zan::format::v10 {

struct arrangement_tag
{};
using arrangement_id = util::uuid_for<arrangement_tag>;

// Version 8's arrangement between an identity and the master chain.
struct arrangement : v8::arrangement
{
    arrangement_id id;
    device::chain master_chain;

    static constexpr auto fields()
    {
        return model::concat(
          model::field_list{ model::field("id", &arrangement::id) },
          v8::arrangement::fields(),
          model::field_list{ model::field("master_chain", &arrangement::master_chain) });
    }
    friend bool operator==(arrangement const&, arrangement const&) = default;
};

// The current document: every save writes it and every load ends in it.
using document = v3::document_type<10, arrangement, v8::editor>;

} // namespace zan::format::v10
