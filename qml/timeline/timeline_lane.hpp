#pragma once

#include "lib/paint/font.hpp"
#include "lib/paint/painter.hpp"
#include "model/arrangement/ids.hpp"
#include "qml/timeline/timeline_lane_area.hpp"
#include "qml/views/quick_item.hpp"

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace zan::qml {

// One track of the timeline: for every generated item in view the track's
// regions, then the recordings in progress on it. Everything it shows is
// read from its area at paint time. Two lanes stack per track: with
// `paintSelected` false one draws the regions neither selected nor hovered,
// with it true the other draws only those, above them. A lane outside the
// view of its nearest clipping ancestor (the lanes scrolled past) holds no
// image and paints nothing until it comes back into view; so does the upper
// lane of a track with nothing selected, hovered or recording on it.
class TimelineLane : public ZAN_PAINTED_ITEM(TimelineLane)
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zan::qml::TimelineLaneArea* area READ area WRITE setArea NOTIFY areaChanged)
    Q_PROPERTY(QString trackId READ trackId WRITE setTrackId NOTIFY trackIdChanged)
    Q_PROPERTY(
      bool paintSelected READ paintSelected WRITE setPaintSelected NOTIFY paintSelectedChanged)

  public:
    explicit TimelineLane(QQuickItem* parent = nullptr);
    ~TimelineLane() override;

    TimelineLaneArea* area() const { return area_; }
    QString trackId() const { return track_id_str_; }
    bool paintSelected() const { return paint_selected_; }
    // Whether the lane holds a place in an area's registry.
    bool registered() const { return registration_.has_value(); }

    // GUI thread, once per frame.
    void paint(paint::painter& p);

  public Q_SLOTS:
    void setArea(zan::qml::TimelineLaneArea* v);
    void setTrackId(QString v);
    void setPaintSelected(bool v);

  Q_SIGNALS:
    void areaChanged(const zan::qml::TimelineLaneArea* area_);
    void trackIdChanged(QString track_id_str_);
    void paintSelectedChanged(bool paint_selected_);

  protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) override;

  private:
    void bind();
    // Whether any of the lane shows inside its nearest clipping ancestor.
    bool in_view() const;
    // The upper lane while it has nothing to draw.
    bool layer_empty() const;
    // Follows the moves and sizes of the ancestors up to that one.
    void follow_ancestors();
    // A repaint when the lane came into view with a stale picture, or left
    // it still holding one.
    void check_view();

    QPointer<TimelineLaneArea> area_;
    QString track_id_str_;
    bool paint_selected_ = false;
    paint::font regular_font_;
    paint::font bold_font_;
    std::optional<TimelineLaneArea::registration> registration_;
    QMetaObject::Connection updated_connection_;
    std::vector<QMetaObject::Connection> ancestor_connections_;
    // Something changed while the lane was out of view.
    bool stale_ = true;
    // The scene graph holds a picture of the lane.
    bool has_node_ = false;
    // Nil while the text is not a track id: nothing is painted then.
    model::track_id track_;
};

} // namespace zan::qml
