#pragma once

#include "lib/flux/cursor.hpp"
#include "lib/flux_qt/bound_property.hpp"
#include "model/arrangement/device/param_properties.hpp"

#include <QObject>
#include <QString>

namespace zan::qml {

// One parameter of a master device: its stored value (or the table's
// default), its range, and the mapping between values, control positions in
// [0, 1] and display texts. Values are stored as written, out of range too;
// only positions and texts are limited to the range.
class DeviceParameter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(double isBool READ isBool CONSTANT)
    Q_PROPERTY(double minValue READ minValue CONSTANT)
    Q_PROPERTY(double maxValue READ maxValue CONSTANT)
    Q_PROPERTY(double defaultValue READ defaultValue CONSTANT)

  public:
    // The entry belongs to a table that lives for the whole run.
    DeviceParameter(QString name,
                    model::device::param_properties const& properties,
                    flux::cursor<double> value);

    double value() const { return value_.get(); }
    // A value that is not finite is refused: the master chain could not play
    // it and the document would keep it.
    void setValue(double value);

    QString name() const { return name_; }
    double isBool() const { return properties_.is_switch ? 1.0 : 0.0; }
    double minValue() const { return properties_.min; }
    double maxValue() const { return properties_.max; }
    double defaultValue() const { return properties_.default_value; }

    // Numbers that are not finite are refused, as value writes are: a control
    // would sit nowhere and show "nan". A refused call gives 0 or "".
    Q_INVOKABLE double normalize(double v) const;
    Q_INVOKABLE double denormalize(double v) const;
    Q_INVOKABLE QString display(double v) const;

  Q_SIGNALS:
    void valueChanged(double value);

  private:
    // The control position of a value, limited to the range.
    double position(double v) const;

    flux::bound_property<double> value_;
    QString name_;
    model::device::param_properties const& properties_;
};

} // namespace zan::qml
