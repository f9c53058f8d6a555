#pragma once

#include <QImage>
#include <QString>

namespace zan::paint {

// Image flags, as bits.
enum image_flag : unsigned
{
    image_generate_mipmaps = 1,
    image_repeat_x = 2,
    image_repeat_y = 4,
    image_flip_y = 8,
    // The pixels already carry colours multiplied by their alpha.
    image_premultiplied = 16,
};

// Pixels to draw or to use as a brush. Copies share the pixels. Images are
// smoothed when scaled, so the mipmap flag asks for nothing more; patterns
// always repeat, so the repeat flags neither.
class image
{
  public:
    image() = default;
    // A file that cannot be read gives a null image, logged.
    explicit image(const QString& filename, unsigned flags = 0);
    // The key names the pixels for whoever caches them.
    image(const QImage& pixels, const QString& key, unsigned flags = 0);

    bool is_null() const { return pixels_.isNull(); }
    int width() const { return pixels_.width(); }
    int height() const { return pixels_.height(); }
    unsigned flags() const { return flags_; }
    const QString& key() const { return key_; }
    // Premultiplied ARGB, flipped when asked.
    const QImage& pixels() const { return pixels_; }

  private:
    void prepare_(QImage source);

    QImage pixels_;
    QString key_;
    unsigned flags_ = 0;
};

// An image repeated as a brush: one copy of it covers the rectangle
// (x, y, width, height), turned by angle radians about (x, y), with its
// opacity multiplied by alpha. The painter places it in the coordinates in
// force when it is set as a style. A default pattern, or one on a null
// image, a size that is not finite and positive, or a coordinate that is not
// finite, paints nothing.
class image_pattern
{
  public:
    image_pattern() = default;
    image_pattern(const image& img,
                  double x,
                  double y,
                  double width,
                  double height,
                  double angle = 0.0,
                  double alpha = 1.0);

    bool is_null() const { return texture_.isNull(); }
    const image& source() const { return source_; }
    double x() const { return x_; }
    double y() const { return y_; }
    double width() const { return width_; }
    double height() const { return height_; }
    double angle() const { return angle_; }
    double alpha() const { return alpha_; }
    // The image with alpha applied, as the brush repeats it.
    const QImage& texture() const { return texture_; }

  private:
    image source_;
    double x_ = 0.0;
    double y_ = 0.0;
    double width_ = 0.0;
    double height_ = 0.0;
    double angle_ = 0.0;
    double alpha_ = 1.0;
    QImage texture_;
};

} // namespace zan::paint
