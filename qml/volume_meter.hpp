#pragma once

#include "lib/flux/reader.hpp"
#include "lib/flux_qt/bound_property.hpp"

#include <QObject>

#include <utility>

namespace zan::qml {

// One level meter as the interface reads it: the level and whether it
// clipped, following a (level, clip) pair.
class VolumeMeter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(float value READ value NOTIFY valueChanged)
    Q_PROPERTY(bool clip READ clip NOTIFY clipChanged)

  public:
    explicit VolumeMeter(flux::reader<std::pair<float, bool>> source);

    float value() const { return value_.get(); }
    bool clip() const { return clip_.get(); }

  Q_SIGNALS:
    void valueChanged(float value);
    void clipChanged(bool clip);

  private:
    flux::bound_property<float> value_;
    flux::bound_property<bool> clip_;
};

} // namespace zan::qml
