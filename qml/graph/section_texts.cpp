/*
 * Mirrors a frame's labels into a flat list model, changing as few rows as possible so that items
 * bound to surviving rows stay alive. A reload first drops rows whose label is gone or too faint,
 * then walks the labels, updating the row with the same id or appending a new one. Geometry comes
 * from the view's transform, node positions and layout at that moment, and is stored in the rows.
 * Reads through the model roles are then plain lookups in those rows.
 */
#include "qml/graph/section_texts.hpp"

#include "qml/graph/section_graph_view.hpp"

#include <algorithm>

namespace zan::qml {

namespace {

// Labels at most this visible are neither hit nor listed.
constexpr double listed_visibility = 0.25;

// The label lies left of its node: the button goes before it.
bool label_left_of_node(double angle)
{
    // Open range from 2π/3 to 4π/3, 60 degrees either side of π: 3.14 is inside, the fallback
    // angle 0.0 is not.
    return 2.0943951023931953 < angle && angle < 4.1887902047863905;
}

} // namespace

SectionTexts::SectionTexts(const SectionGraphView& view)
  : view_{ view }
{
}

int SectionTexts::rowCount(const QModelIndex& parent) const
{
    // Rows have no children, so a valid parent reports none; otherwise a tree view would descend
    // without end.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int SectionTexts::columnCount(const QModelIndex&) const
{
    return 1;
}

QModelIndex SectionTexts::parent(const QModelIndex&) const
{
    return {};
}

// Out of range gives the invalid index, as item views expect of every model.
QModelIndex SectionTexts::index(int row, int column, const QModelIndex& parent) const
{
    return hasIndex(row, column, parent) ? createIndex(row, column) : QModelIndex{};
}

QVariant SectionTexts::data(const QModelIndex& index, int role) const
{
    const auto row = index.row();
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return {};
    const auto& d = rows_[static_cast<std::size_t>(row)];
    switch (role) {
        case 0:
            return d.uuid;
        case 1:
            return d.name;
        case 2:
            return d.text_rect;
        case 3:
            return d.text_angle;
        case 4:
            return d.button_pos;
        default:
            return {};
    }
}

QHash<int, QByteArray> SectionTexts::roleNames() const
{
    // These numbers must match the switch in data() and the role list that reload() passes to
    // dataChanged.
    static const QHash<int, QByteArray> names{
        { 0, "uuid" }, { 1, "name" }, { 2, "textRect" }, { 3, "textAngle" }, { 4, "buttonPos" },
    };
    return names;
}

void SectionTexts::reload(const std::vector<text_to_draw>& labels)
{
    auto label_of = [&](const model::section_id& id) -> const text_to_draw* {
        auto it = std::find_if(
          labels.begin(), labels.end(), [&](const text_to_draw& l) { return l.id == id; });
        return it == labels.end() ? nullptr : &*it;
    };

    // After an erase k stays put, because the next row has moved into its place.
    for (std::size_t k = 0; k < rows_.size();) {
        const auto* label = label_of(rows_[k].id);
        if (label && label->visibility > listed_visibility) {
            ++k;
            continue;
        }
        const auto row = static_cast<int>(k);
        beginRemoveRows({}, row, row);
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(k));
        endRemoveRows();
    }

    const auto& to_item = view_.graph_to_item_transform();
    const auto& positions = view_.node_positions();
    const auto* layout = view_.graphLayout();
    // Divided by the scale because the anchor is worked out in graph units: font size 12 at scale
    // 2 gives d = 12.
    const double d = 2.0 * view_.fontPixelSize() / view_.view_scale();
    for (const auto& label : labels) {
        // Written as a negated comparison so that a NaN visibility is skipped too.
        if (!(label.visibility > listed_visibility) || label.id.is_nil())
            continue;
        const auto top_left = to_item.map(label.rect.topLeft());
        const auto bottom_right = to_item.map(label.rect.bottomRight());
        const QRectF text_rect{ top_left.x(),
                                top_left.y(),
                                bottom_right.x() - top_left.x(),
                                bottom_right.y() - top_left.y() };
        double angle = 0.0;
        // Without a node position or a layout the angle stays 0, which puts the button after the
        // label.
        if (const auto* p = positions.find(label.id); p && layout)
            angle = layout->text_angle({ p->x, p->y });
        // With x 100, y 50, width 40, height 20 and d 12, the anchor is (88, 54) on the left or
        // (140, 54) on the right.
        const QPointF graph_anchor{ label_left_of_node(angle) ? label.rect.x() - d
                                                              : label.rect.x() + label.rect.width(),
                                    label.rect.y() + label.rect.height() / 2.0 - d / 2.0 };
        const auto anchor = to_item.map(graph_anchor);

        auto it = std::find_if(
          rows_.begin(), rows_.end(), [&](const text_data& r) { return r.id == label.id; });
        if (it != rows_.end()) {
            it->name = label.text;
            it->text_rect = text_rect;
            it->text_angle = angle;
            it->button_pos = anchor;
            it->button_graph_pos = graph_anchor;
            const auto at = index(static_cast<int>(it - rows_.begin()), 0);
            // Role 0 is left out because the uuid derives from the id, which is what matched the
            // row.
            Q_EMIT dataChanged(at, at, { 1, 2, 3, 4 });
            continue;
        }
        // Appending leaves the numbers of existing rows unchanged.
        const auto n = static_cast<int>(rows_.size());
        beginInsertRows({}, n, n);
        rows_.push_back({ label.id,
                          QString::fromStdString(label.id.to_string()),
                          label.text,
                          text_rect,
                          angle,
                          anchor,
                          graph_anchor });
        endInsertRows();
    }
}

} // namespace zan::qml
