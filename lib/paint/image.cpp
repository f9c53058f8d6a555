#include "lib/paint/image.hpp"

#include <QPainter>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace zan::paint {

image::image(const QString& filename, unsigned flags)
  : key_(filename)
  , flags_(flags)
{
    QImage source(filename);
    if (source.isNull())
        qWarning("image could not be loaded: %s", qUtf8Printable(filename));
    prepare_(std::move(source));
}

image::image(const QImage& pixels, const QString& key, unsigned flags)
  : key_(key)
  , flags_(flags)
{
    prepare_(pixels);
}

void image::prepare_(QImage source)
{
    if (source.isNull())
        return;
    // Straight ARGB pixels that hold premultiplied colours are read as such
    // rather than premultiplied a second time.
    if ((flags_ & image_premultiplied) && source.format() == QImage::Format_ARGB32)
        source.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    pixels_ = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (flags_ & image_flip_y)
        pixels_.mirror(false, true);
}

image_pattern::image_pattern(const image& img,
                             double x,
                             double y,
                             double width,
                             double height,
                             double angle,
                             double alpha)
  : source_(img)
  , x_(x)
  , y_(y)
  , width_(width)
  , height_(height)
  , angle_(angle)
  , alpha_(std::isnan(alpha) ? 0.0 : std::clamp(alpha, 0.0, 1.0))
{
    const bool placed = std::isfinite(x) && std::isfinite(y) && std::isfinite(width) &&
                        std::isfinite(height) && std::isfinite(angle) && width > 0.0 &&
                        height > 0.0;
    if (img.is_null() || !placed || alpha_ == 0.0)
        return;
    if (alpha_ == 1.0) {
        texture_ = img.pixels();
        return;
    }
    texture_ = QImage(img.pixels().size(), QImage::Format_ARGB32_Premultiplied);
    texture_.fill(Qt::transparent);
    QPainter faded(&texture_);
    faded.setOpacity(alpha_);
    faded.drawImage(0, 0, img.pixels());
}

} // namespace zan::paint
