/*
 * Draws a number as a run of glyphs it places itself. The number and decimals setters rebuild the
 * text, and a frame is asked for only when that text differs. A paint then walks the text, taking
 * each glyph, advance and kerning from tables filled on first use. The tables and the raw font
 * belong to the current font, so a font change empties all three together.
 */
#include "qml/views/number_readout.hpp"

#include "qml/views/quick_item.hpp"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zan::qml {

namespace {

constexpr int most_decimals = 6;

} // namespace

NumberReadout::NumberReadout(QQuickItem* parent)
  : QQuickPaintedItem{ parent }
{
    // The text starts empty, so this makes it 0.00 before any property is set.
    update_text();
    setImplicitHeight(QFontMetricsF{ font_ }.height());
}

void NumberReadout::setNumber(double number)
{
    if (paint::assign_property(*this, number_, number, &NumberReadout::numberChanged))
        update_text();
}

void NumberReadout::setDecimals(int decimals)
{
    if (paint::assign_property(*this,
                               decimals_,
                               std::clamp(decimals, 0, most_decimals),
                               &NumberReadout::decimalsChanged))
        update_text();
}

void NumberReadout::setFont(QFont const& font)
{
    if (!paint::assign_property(*this, font_, font, &NumberReadout::fontChanged))
        return;
    raw_ = QRawFont{};
    glyphs_.clear();
    kerning_.clear();
    setImplicitHeight(QFontMetricsF{ font_ }.height());
    update();
}

void NumberReadout::setColor(QColor const& color)
{
    if (paint::assign_property(*this, color_, color, &NumberReadout::colorChanged))
        update();
}

void NumberReadout::setHorizontalAlignment(Qt::Alignment alignment)
{
    // The mask drops vertical flags: Qt::AlignCenter is kept as Qt::AlignHCenter, and a change in
    // the vertical part alone asks for no frame.
    if (paint::assign_property(*this,
                               alignment_,
                               alignment & Qt::AlignHorizontal_Mask,
                               &NumberReadout::horizontalAlignmentChanged))
        update();
}

void NumberReadout::update_text()
{
    // A number of the same text draws nothing new: at two decimals the
    // playhead's text changes at most every hundredth of a second.
    auto text = QString::number(std::isfinite(number_) ? number_ : 0.0, 'f', decimals_);
    if (text == text_)
        return;
    text_ = std::move(text);
    Q_EMIT textChanged(text_);
    update();
}

NumberReadout::glyph const& NumberReadout::glyph_of(QChar c)
{
    if (auto const found = glyphs_.constFind(c); found != glyphs_.cend())
        return *found;
    if (!raw_.isValid())
        raw_ = QRawFont::fromFont(font_);
    glyph g;
    auto const indexes = raw_.glyphIndexesForString(QString{ c });
    // An empty answer leaves index 0 and advance 0, and is stored like any other, so it is not
    // looked up again.
    if (!indexes.isEmpty()) {
        g.index = indexes.front();
        auto const advances = raw_.advancesForGlyphIndexes(indexes);
        g.advance = advances.isEmpty() ? 0.0 : advances.front().x();
    }
    return *glyphs_.insert(c, g);
}

double NumberReadout::kerning(QChar left, QChar right)
{
    // The left character's 16 bits sit above the right's, so 17 and 71 have separate entries:
    // 0x00310037 and 0x00370031.
    auto const key = (quint32{ left.unicode() } << 16) | right.unicode();
    if (auto const found = kerning_.constFind(key); found != kerning_.cend())
        return *found;
    QFontMetricsF const metrics{ font_ };
    auto const pair = metrics.horizontalAdvance(QString{ left } + right);
    auto const apart =
      metrics.horizontalAdvance(QString{ left }) + metrics.horizontalAdvance(right);
    // The pair's width less the two widths alone: 15 against 8 + 8 gives -1, a pixel closer.
    return *kerning_.insert(key, pair - apart);
}

double NumberReadout::place(QList<quint32>& glyphs, QList<QPointF>& positions)
{
    glyphs.reserve(text_.size());
    positions.reserve(text_.size());
    double x = 0.0;
    for (qsizetype i = 0; i < text_.size(); ++i) {
        if (i > 0)
            x += kerning(text_[i - 1], text_[i]);
        auto const& g = glyph_of(text_[i]);
        glyphs.push_back(g.index);
        positions.push_back({ x, 0.0 });
        x += g.advance;
    }
    return x;
}

void NumberReadout::paint(QPainter* painter)
{
    QList<quint32> glyphs;
    QList<QPointF> positions;
    auto const text_width = place(glyphs, positions);
    // The raw font is built by the first glyph look-up after a font change, so it can be checked
    // only once place has run.
    if (glyphs.isEmpty() || !raw_.isValid())
        return;
    // Placed as a text input places its line: aligned in the width, the
    // line's height centred on the item's, a centre on a half pixel rounded
    // up the screen as the input rounds it.
    auto x = 0.0;
    if (alignment_ & Qt::AlignHCenter)
        x = (width() - text_width) / 2.0;
    QFontMetricsF const metrics{ font_ };
    // With an item 20 high and a line of 15 the gap is 2.5, and ceil(2.5 - 0.5) gives 2; the
    // ascent then leads from the line's top to its baseline.
    auto const baseline = std::ceil((height() - metrics.height()) / 2.0 - 0.5) + metrics.ascent();
    QGlyphRun run;
    run.setRawFont(raw_);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    painter->setPen(color_);
    painter->drawGlyphRun({ x, baseline }, run);
}

} // namespace zan::qml
