#pragma once

#include "lib/persist/box.hpp"

#include <string>

// The document requests that both application stores accept from the
// interface; the stores turn them into document cache requests.
namespace zan::model {

// Loads the bundle archive whose bytes are `content`, cached under `path`.
struct load_from_bundle_content_action
{
    std::string path;
    persist::box<std::string> content;

    friend bool operator==(load_from_bundle_content_action const&,
                           load_from_bundle_content_action const&) = default;
};

// Loads the document file or bundle file `path`.
struct load_action
{
    std::string path;

    friend bool operator==(load_action const&, load_action const&) = default;
};

} // namespace zan::model
