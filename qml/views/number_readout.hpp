#pragma once

#include <QChar>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QQuickPaintedItem>
#include <QRawFont>
#include <QString>

namespace zan::qml {

// A number that changes at every frame (the playhead while it plays), drawn
// as a text item would draw it in the same font: with fixed decimals,
// aligned in the item's width, centred on its height. A text item lays out
// and shapes its whole text at every change; the readout looks up each
// character's glyph and advance once per font and places them itself, so a
// new number costs a few look-ups and the drawing of its glyphs. Unlike the
// painted views, it draws with a control's own font rather than the
// interface's font files, so that it draws exactly as the field it stands
// in for.
class NumberReadout : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(double number READ number WRITE setNumber NOTIFY numberChanged)
    Q_PROPERTY(int decimals READ decimals WRITE setDecimals NOTIFY decimalsChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(Qt::Alignment horizontalAlignment READ horizontalAlignment WRITE
                 setHorizontalAlignment NOTIFY horizontalAlignmentChanged)
    // What is drawn.
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

  public:
    explicit NumberReadout(QQuickItem* parent = nullptr);

    double number() const { return number_; }
    void setNumber(double number);
    // 0 to 6; others are held to that range.
    int decimals() const { return decimals_; }
    void setDecimals(int decimals);
    QFont const& font() const { return font_; }
    void setFont(QFont const& font);
    QColor const& color() const { return color_; }
    void setColor(QColor const& color);
    // Left (the default) or centred; other flags are ignored.
    Qt::Alignment horizontalAlignment() const { return alignment_; }
    void setHorizontalAlignment(Qt::Alignment alignment);

    QString const& text() const { return text_; }

    // GUI thread, at a frame after a change of what is drawn.
    void paint(QPainter* painter) override;

  Q_SIGNALS:
    void numberChanged(double number);
    void decimalsChanged(int decimals);
    void fontChanged(QFont const& font);
    void colorChanged(QColor const& color);
    void horizontalAlignmentChanged(Qt::Alignment alignment);
    void textChanged(QString const& text);

  private:
    struct glyph
    {
        quint32 index = 0;
        double advance = 0.0;
    };

    void update_text();
    // The text's glyphs in the font, from the pen origin, and its width.
    double place(QList<quint32>& glyphs, QList<QPointF>& positions);
    glyph const& glyph_of(QChar c);
    // The kerning between two characters: shaped once per pair and font.
    double kerning(QChar left, QChar right);

    double number_ = 0.0;
    int decimals_ = 2;
    QFont font_;
    QColor color_{ Qt::black };
    Qt::Alignment alignment_ = Qt::AlignLeft;
    QString text_;

    QRawFont raw_;
    QHash<QChar, glyph> glyphs_;
    QHash<quint32, double> kerning_;
};

} // namespace zan::qml
