#pragma once

#include "qml/editor_object.hpp"
#include "tests/qml/support/qml_fixture.hpp"

namespace zan::qml::test {

// Runs Qt's loop until the painted view has glided onto the stored one, as a
// person waits out a scroll or a zoom; false only when it never lands.
inline bool glide_lands(Editor const& editor)
{
    return run_qt_until([&] { return editor.shownView() == editor.storedView(); });
}

} // namespace zan::qml::test
