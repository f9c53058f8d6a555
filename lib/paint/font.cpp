#include "lib/paint/font.hpp"

#include <QHash>
#include <QtGlobal>

#include <cmath>
#include <utility>
#include <vector>

namespace zan::paint {

// One loaded file: the glyphs at the size of the design units, which give the
// metrics, and the few sizes drawn recently.
class font_face
{
  public:
    explicit font_face(const QString& filename)
      : design_(filename, 16.0)
    {
        if (!design_.isValid())
            return;
        units_per_em_ = design_.unitsPerEm();
        if (!(units_per_em_ > 0.0)) {
            design_ = QRawFont{};
            return;
        }
        design_.setPixelSize(units_per_em_);
        ascent_ = design_.ascent();
        descent_ = design_.descent();
    }

    bool valid() const { return design_.isValid(); }
    double units_per_em() const { return units_per_em_; }
    double ascent() const { return ascent_; }
    double descent() const { return descent_; }
    const QRawFont& design() const { return design_; }

    QRawFont at_size(double pixel_size)
    {
        for (auto& [size, raw] : sized_)
            if (size == pixel_size)
                return raw;
        // Sizes change rarely (a zoom, a setting); a few are enough.
        constexpr std::size_t kept_sizes = 8;
        if (sized_.size() >= kept_sizes)
            sized_.erase(sized_.begin());
        QRawFont raw = design_;
        raw.setPixelSize(pixel_size);
        sized_.emplace_back(pixel_size, raw);
        return raw;
    }

  private:
    QRawFont design_;
    double units_per_em_ = 0.0;
    double ascent_ = 0.0;
    double descent_ = 0.0;
    std::vector<std::pair<double, QRawFont>> sized_;
};

namespace {

// Qt's font engines belong to the thread that made them, so each thread keeps
// its own faces.
std::shared_ptr<font_face> face_for_file(const QString& filename)
{
    thread_local QHash<QString, std::shared_ptr<font_face>> faces;
    auto found = faces.constFind(filename);
    if (found != faces.constEnd())
        return found.value();
    auto face = std::make_shared<font_face>(filename);
    if (!face->valid())
        qWarning("font file could not be loaded: %s", qUtf8Printable(filename));
    faces.insert(filename, face);
    return face;
}

} // namespace

font::font(const QString& filename, double pixel_size)
{
    set_filename(filename);
    set_pixel_size(pixel_size);
}

void font::set_filename(const QString& filename)
{
    if (face_ && filename == filename_)
        return;
    filename_ = filename;
    face_ = filename.isEmpty() ? nullptr : face_for_file(filename);
}

void font::set_pixel_size(double size)
{
    pixel_size_ = std::isfinite(size) && size > 0.0 ? size : 0.0;
}

bool font::is_loaded() const
{
    return face_ && face_->valid();
}

double font::ascent() const
{
    return is_loaded() ? face_->ascent() * pixel_size_ / face_->units_per_em() : 0.0;
}

double font::descent() const
{
    return is_loaded() ? face_->descent() * pixel_size_ / face_->units_per_em() : 0.0;
}

text_layout font::layout(const QString& text) const
{
    text_layout out;
    if (!is_loaded() || pixel_size_ == 0.0 || text.isEmpty())
        return out;
    const QRawFont& design = face_->design();
    out.glyphs = design.glyphIndexesForString(text);
    const auto advances = design.advancesForGlyphIndexes(
      out.glyphs, QRawFont::KernedAdvances | QRawFont::UseDesignMetrics);
    const double scale = pixel_size_ / face_->units_per_em();
    out.positions.reserve(out.glyphs.size());
    double x = 0.0;
    for (const QPointF& advance : advances) {
        out.positions.append(QPointF{ x, 0.0 });
        x += advance.x() * scale;
    }
    out.width = x;
    if (out.positions.size() != out.glyphs.size())
        return text_layout{};
    return out;
}

QRawFont font::raw_font() const
{
    if (!is_loaded() || pixel_size_ == 0.0)
        return QRawFont{};
    return face_->at_size(pixel_size_);
}

} // namespace zan::paint
