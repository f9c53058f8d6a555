/*
 * Turns a snap result into the text and time that QML reads.
 */
#include "qml/snap_object.hpp"

#include "model/arrangement/overloaded.hpp"

#include <variant>

namespace zan::qml {

// Each kind has its own lambda and there is no catch-all, so a new kind will not compile until it
// is named here.
Snap::Snap(model::snap_result const& s)
  : type_{ std::visit(
      model::overloaded{ [](model::snap_none const&) { return QStringLiteral("none"); },
                         [](model::snap_grid const&) { return QStringLiteral("grid"); },
                         [](model::snap_region const&) { return QStringLiteral("region"); },
                         [](model::snap_section const&) { return QStringLiteral("section"); } },
      s.second) }
  , time_{ s.first }
{
}

} // namespace zan::qml
