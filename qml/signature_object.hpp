#pragma once

#include "model/arrangement/signature.hpp"

#include <QMetaType>
#include <QObject>

namespace zan::qml {

// A time signature as the interface reads it: a copy, never a link back to
// the store.
class Signature
{
    Q_GADGET
    Q_PROPERTY(int beatsPerBar READ beatsPerBar CONSTANT)
    Q_PROPERTY(int beatUnit READ beatUnit CONSTANT)

  public:
    Signature() = default;
    explicit Signature(model::signature const& s);

    int beatsPerBar() const { return beats_per_bar_; }
    int beatUnit() const { return beat_unit_; }

    friend bool operator==(Signature const&, Signature const&) = default;

  private:
    int beats_per_bar_ = 4;
    int beat_unit_ = 4;
};

} // namespace zan::qml

Q_DECLARE_METATYPE(zan::qml::Signature)
