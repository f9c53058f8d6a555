#pragma once

#include "format/v1/upgrade.hpp"
#include "format/v10/upgrade.hpp"
#include "format/v2/upgrade.hpp"
#include "format/v3/document.hpp"
#include "format/v4/upgrade.hpp"
#include "format/v5/upgrade.hpp"
#include "format/v6/upgrade.hpp"
#include "format/v7/upgrade.hpp"
#include "format/v8/upgrade.hpp"
#include "format/v9/upgrade.hpp"

#include <concepts>
#include <string_view>
#include <utility>

namespace zan::format {

// One version up, each step with the extra argument it takes. `input` is
// the text the document was read from.
inline v3::document upgrade_step(v1::document_t const& d, std::string_view input)
{
    return v1::upgrade(d, input);
}
inline v3::document upgrade_step(v2::document_t const& d, std::string_view input)
{
    return v2::upgrade(d, input);
}
inline v4::document upgrade_step(v3::document const& d, std::string_view)
{
    return v4::upgrade(d, d.arrangement.tempo);
}
inline v5::document upgrade_step(v4::document const& d, std::string_view)
{
    return v5::upgrade(d);
}
inline v6::document upgrade_step(v5::document const& d, std::string_view)
{
    return v6::upgrade(d);
}
inline v7::document upgrade_step(v6::document const& d, std::string_view input)
{
    return v7::upgrade(d, input);
}
inline v8::document upgrade_step(v7::document const& d, std::string_view input)
{
    return v8::upgrade(d, input);
}
inline v9::document upgrade_step(v8::document const& d, std::string_view)
{
    return v9::upgrade(d);
}
inline v10::document upgrade_step(v9::document const& d, std::string_view)
{
    return v10::upgrade(d);
}

// The document brought up one version at a time until it is a `Target`;
// one that is already a `Target` is returned as it is. Every step keeps the
// version the document was read with. Each version is consumed by the step
// after it, so no step copies the whole document.
template<typename Target, typename Document>
Target upgrade_document(Document document, std::string_view input)
{
    if constexpr (std::same_as<Target, Document>)
        return document;
    else
        return upgrade_document<Target>(upgrade_step(std::move(document), input), input);
}

} // namespace zan::format
