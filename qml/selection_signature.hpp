/*
 * Carries the selection's time signature and its two flags to the interface as one read-only
 * value.
 */
#pragma once

#include "model/editor/selection_queries.hpp"
#include "qml/signature_object.hpp"

#include <QMetaType>
#include <QObject>

namespace zan::qml {

// The time signature shown for the selected sections, read as the tempo is.
class SelectionSignature
{
    Q_GADGET
    Q_PROPERTY(zan::qml::Signature value READ value CONSTANT)
    Q_PROPERTY(bool locked READ locked CONSTANT)
    Q_PROPERTY(bool uniform READ uniform CONSTANT)

  public:
    // Qt's metatype system needs a public default constructor; such an object reads as unlocked
    // and uniform.
    SelectionSignature() = default;
    explicit SelectionSignature(model::selection_value<model::signature> const& v);

    Signature value() const { return value_; }
    bool locked() const { return locked_; }
    bool uniform() const { return uniform_; }

  private:
    Signature value_;
    bool locked_ = false;
    bool uniform_ = true;
};

} // namespace zan::qml

// Must stay at global scope, since the macro specialises a Qt template.
Q_DECLARE_METATYPE(zan::qml::SelectionSignature)
