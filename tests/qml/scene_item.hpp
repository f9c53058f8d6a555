#pragma once

#include <QQuickItem>
#include <QRectF>
#include <QString>

namespace zan::qml::test {

// The item of this name in the scene below `in`, depth first. Delegates of
// views and repeaters are items of the scene but no object children of the
// view, so findChild does not reach them.
inline QQuickItem* scene_item(QQuickItem* in, QString const& name)
{
    for (auto* child : in->childItems()) {
        if (child->objectName() == name)
            return child;
        if (auto* found = scene_item(child, name))
            return found;
    }
    return nullptr;
}

// An item's rectangle in the scene's coordinates: where the window paints it,
// and so where a pointer event lands on it.
inline QRectF scene_rect(QQuickItem const* item)
{
    return item->mapRectToScene(QRectF{ 0.0, 0.0, item->width(), item->height() });
}

} // namespace zan::qml::test
