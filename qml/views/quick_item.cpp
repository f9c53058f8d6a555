/*
 * Runs each frame of a painted view by wrapping Qt's painter, applying the two pixel alignments
 * and calling the view's own drawing, while the alignment setters ask for a frame only when a
 * value changes.
 */
#include "qml/views/quick_item.hpp"

#include "lib/paint/qpainter_painter.hpp"
#include "qml/boundary.hpp"

#include <QPainter>

namespace zan::paint {

quick_item_base::quick_item_base(QQuickItem* parent)
  : QQuickPaintedItem{ parent }
{
}

void quick_item_base::setPixelAlign(PixelAlign align)
{
    set_property(pixel_align_, align, &quick_item_base::pixelAlignChanged);
}

void quick_item_base::setPixelAlignText(PixelAlign align)
{
    set_property(pixel_align_text_, align, &quick_item_base::pixelAlignTextChanged);
}

void quick_item_base::request_repaint()
{
    QMetaObject::invokeMethod(this, "update", Qt::AutoConnection);
}

void quick_item_base::paint(QPainter* target)
{
    if (!target || !(width() > 0.0) || !(height() > 0.0))
        return;
    qml::guarded("paint", [&] {
        qpainter_painter p{ *target };
        // The casts need both enums to number their values alike.
        p.set_pixel_align(static_cast<pixel_align>(pixel_align_));
        p.set_pixel_align_text(static_cast<pixel_align>(pixel_align_text_));
        paint_frame_(p);
    });
}

} // namespace zan::paint
