#pragma once

#include "model/editor/selection_queries.hpp"

#include <QMetaType>
#include <QObject>

namespace zan::qml {

// The tempo shown for the selected sections: the first one's, whether it
// has its own (locked), and whether all selected sections agree (uniform).
class SelectionBpm
{
    Q_GADGET
    Q_PROPERTY(double value READ value CONSTANT)
    Q_PROPERTY(bool locked READ locked CONSTANT)
    Q_PROPERTY(bool uniform READ uniform CONSTANT)

  public:
    SelectionBpm() = default;
    explicit SelectionBpm(model::selection_value<double> const& v);

    double value() const { return value_; }
    bool locked() const { return locked_; }
    bool uniform() const { return uniform_; }

  private:
    double value_ = 0.0;
    bool locked_ = false;
    bool uniform_ = true;
};

} // namespace zan::qml

Q_DECLARE_METATYPE(zan::qml::SelectionBpm)
