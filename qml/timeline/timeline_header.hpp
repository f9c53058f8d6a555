#pragma once

#include "lib/paint/font.hpp"
#include "lib/paint/painter.hpp"
#include "qml/timeline/timeline_header_area.hpp"
#include "qml/views/painted_name.hpp"
#include "qml/views/quick_item.hpp"

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zan::qml {

// The text of an item's end time: "mm:ss" within the first hour, then
// "HH:mm:ss" with as many hours as it takes; empty for a time that is not a
// finite, non-negative number of seconds.
QString header_end_time_text(double seconds);

// The painted strip of section blocks above the lanes: one block per item
// of the generated timeline with its name and end time, and the feedback of
// its area's interactions (hover colours, remove buttons, moved blocks,
// insertion and edge markers). Everything it shows comes from `area`; it
// writes back the remove-button rectangles it draws. GUI thread only.
class TimelineHeader : public ZAN_PAINTED_ITEM(TimelineHeader)
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zan::qml::TimelineHeaderArea* area READ area WRITE setArea NOTIFY areaChanged)

  public:
    explicit TimelineHeader(QQuickItem* parent = nullptr);

    TimelineHeaderArea* area() const { return area_; }

    // One frame; nothing until the area is bound to its timeline and editor.
    void paint(paint::painter& p);

    // Names measured since the header was made: none for a frame that
    // repaints names already measured.
    std::size_t names_measured() const { return names_.measured(); }

  public Q_SLOTS:
    void setArea(zan::qml::TimelineHeaderArea* area);

  Q_SIGNALS:
    void areaChanged(zan::qml::TimelineHeaderArea* area);

  private:
    void follow_area(TimelineHeaderArea* area);

    QPointer<TimelineHeaderArea> area_;
    paint::font regular_font_;
    paint::font bold_font_;
    // The names' measures, kept between frames.
    name_fitter names_;
    QMetaObject::Connection area_connection_;
};

} // namespace zan::qml
