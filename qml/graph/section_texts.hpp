#pragma once

#include "model/arrangement/ids.hpp"
#include "qml/graph/section_graph_records.hpp"

#include <QAbstractItemModel>
#include <QByteArray>
#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace zan::qml {

class SectionGraphView;

// The section labels the view painted in its last frame, for the interface's
// own items over them (the name editor, the remove buttons): one row per
// label visible enough, in the order the labels first appeared. GUI thread
// only; the view reloads it once per frame.
class SectionTexts : public QAbstractItemModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("model")

  public:
    struct text_data
    {
        model::section_id id;
        QString uuid;
        QString name;
        // Item coordinates.
        QRectF text_rect;
        // Radians: where the label lies from its node.
        double text_angle = 0.0;
        QPointF button_pos;
        // The same anchor in graph coordinates.
        QPointF button_graph_pos;
    };

    explicit SectionTexts(const SectionGraphView& view);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Follows one frame's labels (sorted by their left edge): rows of labels
    // gone or at most 0.25 visible leave, the others are updated in place or
    // appended.
    void reload(const std::vector<text_to_draw>& labels);

    const std::vector<text_data>& rows() const { return rows_; }

  private:
    const SectionGraphView& view_;
    std::vector<text_data> rows_;
};

} // namespace zan::qml
