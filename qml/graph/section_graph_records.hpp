#pragma once

#include "lib/paint/color.hpp"
#include "model/arrangement/ids.hpp"

#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <variant>
#include <vector>

// What one frame of the section graph view drew and what the input side
// hit-tests between frames. Positions are in graph coordinates.
namespace zan::qml {

struct bezier_edge_geometry
{
    QPointF start;
    QPointF control1;
    QPointF control2;
    QPointF end;
    QRectF bounds;
};

// A transition as drawn: a line between two nodes, or a loop for a section
// that leads to itself.
struct edge
{
    model::section_id from;
    model::section_id to;
    float probability = 0.0f;
    std::variant<QLineF, bezier_edge_geometry> geometry;
    std::vector<QPointF> polyline;
};

// One label, or one node obstacle (nil id, empty text), of a frame.
struct text_to_draw
{
    model::section_id id;
    QString text;
    QRectF rect;
    paint::color color;
    int priority = 0;
    double visibility = 0.0;
};

// A section label's memory across frames: whether it is fading in or out,
// and how far it has come.
struct text_state
{
    enum type
    {
        shown = 0,
        hidden = 1,
    };
    type fade = shown;
    double visibility = 0.0;
};

// Label priorities: ordinary labels take their start weight (0 to 100).
inline constexpr int settled_label_priority = 200;
inline constexpr int obstacle_priority = 201;
inline constexpr int selected_label_priority = 202;
inline constexpr int hovered_label_priority = 203;

} // namespace zan::qml
