#pragma once

#include "lib/flux/reader.hpp"

#include <QObject>

#include <utility>

namespace zan::qml {

// One level meter as the interface reads it: the level and whether it
// clipped, following a (level, clip) pair. It watches the pair itself rather
// than deriving a reader per field: meters change at every engine commit,
// and a mixer shows one per track.
class VolumeMeter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(float value READ value NOTIFY valueChanged)
    Q_PROPERTY(bool clip READ clip NOTIFY clipChanged)

  public:
    explicit VolumeMeter(flux::reader<std::pair<float, bool>> source);

    float value() const { return source_.get().first; }
    bool clip() const { return source_.get().second; }

  Q_SIGNALS:
    void valueChanged(float value);
    void clipChanged(bool clip);

  private:
    void show(std::pair<float, bool> const& meter);

    flux::reader<std::pair<float, bool>> source_;
    std::pair<float, bool> shown_;
};

} // namespace zan::qml
