#include "qml/timeline_view.hpp"

#include <climits>

namespace zan::qml {

TimelineView::TimelineView(model::view_transform const& t)
  : transform_{ t }
{
}

double TimelineView::xAt(double timeS) const
{
    return transform_.x_at(timeS);
}

double TimelineView::rowY(int row) const
{
    return transform_.row_y(row);
}

int TimelineView::rowAt(double y) const
{
    // Rows past what an int holds are outside, as rows above the first are.
    auto const row = transform_.row_at(y);
    return row > INT_MAX ? -1 : static_cast<int>(row);
}

} // namespace zan::qml
