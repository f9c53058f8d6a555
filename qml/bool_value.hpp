#pragma once

#include "lib/flux/cursor.hpp"
#include "lib/flux_qt/bound_property.hpp"

#include <QObject>

namespace zan::qml {

// One writable boolean of the store as an object of its own. A write goes
// to the cursor unchanged, equal or not; the change signal follows from what
// the cursor then shows.
class BoolValue : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool value READ value WRITE setValue NOTIFY valueChanged)

  public:
    explicit BoolValue(flux::cursor<bool> value);

    bool value() const { return value_.get(); }
    void setValue(bool value) { value_.set(value); }

  Q_SIGNALS:
    void valueChanged(bool value);

  private:
    flux::bound_property<bool> value_;
};

} // namespace zan::qml
