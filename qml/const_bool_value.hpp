#pragma once

#include "lib/flux/reader.hpp"
#include "lib/flux_qt/bound_property.hpp"

#include <QObject>

namespace zan::qml {

// One read-only boolean of the store as an object of its own, so that a
// delegate can bind to one flag of one id. It holds its reader, and so the
// store's nodes behind it, for as long as it lives.
class ConstBoolValue : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool value READ value NOTIFY valueChanged)

  public:
    explicit ConstBoolValue(flux::reader<bool> value);

    bool value() const { return value_.get(); }

  Q_SIGNALS:
    void valueChanged(bool value);

  private:
    flux::bound_property<bool> value_;
};

} // namespace zan::qml
