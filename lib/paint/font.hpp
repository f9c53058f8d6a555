#pragma once

#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QString>

#include <memory>

namespace zan::paint {

class font_face;

// Glyphs of a text laid out on one line from the pen origin, in pixels of the
// font's size: one advance after another, with the font's kerning.
struct text_layout
{
    QList<quint32> glyphs;
    QList<QPointF> positions;
    double width = 0.0;
};

// A font file at a pixel size. Files are loaded once per thread and kept by
// path, so pointing a font at a file every frame costs a look-up, and at the
// file it already has a comparison. Metrics come from the design units
// scaled to the pixel size, not from hinted glyphs, so they scale linearly
// and measure the same whatever draws the text.
//
// Needs a QGuiApplication. A font is used on the thread that set its file.
class font
{
  public:
    font() = default;
    explicit font(const QString& filename, double pixel_size = 16.0);

    // A file that fails to load gives a font without glyphs: its texts
    // measure 0 wide and draw nothing. Logged once per path and thread.
    void set_filename(const QString& filename);
    // A size that is not finite and positive counts as 0: nothing is drawn.
    void set_pixel_size(double size);

    const QString& filename() const { return filename_; }
    double pixel_size() const { return pixel_size_; }
    bool is_loaded() const;

    // Distance from the baseline up to the top and down to the bottom of the
    // line, both positive.
    double ascent() const;
    double descent() const;

    text_layout layout(const QString& text) const;
    // The glyphs at the pixel size, for drawing a layout; invalid when the
    // font is not loaded.
    QRawFont raw_font() const;

    friend bool operator==(const font& x, const font& y)
    {
        return x.filename_ == y.filename_ && x.pixel_size_ == y.pixel_size_;
    }

  private:
    QString filename_;
    double pixel_size_ = 16.0;
    std::shared_ptr<font_face> face_;
};

} // namespace zan::paint
