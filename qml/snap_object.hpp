#pragma once

#include "model/editor/snap_point.hpp"

#include <QMetaType>
#include <QObject>
#include <QString>

namespace zan::qml {

// The last snap point: what it hit ("none", "grid", "region" or "section")
// and the snapped time in seconds on the generated timeline.
class Snap
{
    Q_GADGET
    Q_PROPERTY(QString type READ type CONSTANT)
    Q_PROPERTY(double time READ time CONSTANT)

  public:
    Snap() = default;
    explicit Snap(model::snap_result const& s);

    QString type() const { return type_; }
    double time() const { return time_; }

  private:
    QString type_ = QStringLiteral("none");
    double time_ = 0.0;
};

} // namespace zan::qml

Q_DECLARE_METATYPE(zan::qml::Snap)
