#pragma once

#include "qml/arrangement.hpp"
#include "qml/composer_app.hpp"

namespace zan::qml::composer_internal {

// The arrangement object's context over the root's. Compiled on its own:
// narrowing a context instantiates the store's action variant for each of the
// narrower context's action types, most of the time of the file building the
// objects.
Arrangement::context_t arrangement_context(ComposerApp::context_t const& context);

} // namespace zan::qml::composer_internal
