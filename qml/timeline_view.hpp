#pragma once

#include "model/editor/view_transform.hpp"

#include <QMetaType>
#include <QObject>

namespace zan::qml {

// The timeline's view as the lanes show it, for placing what QML draws
// beside the painted items: the one mapping of time to x and rows to y.
class TimelineView
{
    Q_GADGET
    Q_PROPERTY(double rowHeight READ rowHeight CONSTANT)
    Q_PROPERTY(double contentWidth READ contentWidth CONSTANT)
    Q_PROPERTY(double contentHeight READ contentHeight CONSTANT)

  public:
    TimelineView() = default;
    explicit TimelineView(model::view_transform const& t);

    model::view_transform const& transform() const { return transform_; }

    double rowHeight() const { return transform_.row_height(); }
    double contentWidth() const { return transform_.content_width(); }
    double contentHeight() const { return transform_.content_height(); }

    // x from the lanes' left edge.
    Q_INVOKABLE double xAt(double timeS) const;
    // The top of a row, from the lanes' top.
    Q_INVOKABLE double rowY(int row) const;
    // The row under y, -1 outside the rows.
    Q_INVOKABLE int rowAt(double y) const;

    friend bool operator==(TimelineView const&, TimelineView const&) = default;

  private:
    model::view_transform transform_;
};

} // namespace zan::qml

Q_DECLARE_METATYPE(zan::qml::TimelineView)
