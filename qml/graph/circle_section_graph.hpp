#pragma once

#include "model/graph/section_graph.hpp"
#include "qml/graph/section_graph_object.hpp"

#include <QtQml/qqmlregistration.h>

namespace zan::qml {

// The sections evenly on a circle in section order, the first straight above
// the centre, the radius growing with their number; labels face outward. GUI
// thread only.
class circle_section_graph : public zan::qml::SectionGraph
{
    Q_OBJECT
    QML_NAMED_ELEMENT(CircleSectionGraph)

  public:
    explicit circle_section_graph(QObject* parent = nullptr);

    double text_angle(QPointF position) const override;

  protected:
    void bind() override;
    void unbind() override;

  private:
    void place(model::section_graph_ordered const& graph);

    flux::reader<model::section_graph_ordered> ordered_;
};

} // namespace zan::qml
