#pragma once

#include "qml/graph/section_graph_object.hpp"

#include <QtQml/qqmlregistration.h>

namespace zan::qml {

// Every section at the spiral point of its place in the section order; the
// transitions play no part. GUI thread only.
class default_section_graph : public zan::qml::SectionGraph
{
    Q_OBJECT
    QML_NAMED_ELEMENT(DefaultSectionGraph)

  public:
    explicit default_section_graph(QObject* parent = nullptr);

  protected:
    void bind() override;
    void unbind() override;

  private:
    void place(section_vertices_and_order const& graph);

    flux::reader<section_vertices_and_order> input_;
};

} // namespace zan::qml
