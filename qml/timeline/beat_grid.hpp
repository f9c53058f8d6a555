#pragma once

#include "lib/flux/reader.hpp"
#include "lib/paint/color.hpp"
#include "lib/paint/font.hpp"
#include "lib/paint/painter.hpp"
#include "lib/persist/table.hpp"
#include "model/arrangement/section.hpp"
#include "model/arrangement/signature.hpp"
#include "model/editor/grid.hpp"
#include "model/timeline/timeline_item.hpp"
#include "qml/editor_object.hpp"
#include "qml/views/quick_item.hpp"

#include <QColor>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace zan::qml {

// What both grid items read of the timeline and the view for one frame.
struct beat_grid_frame
{
    model::timeline_items items;
    persist::table<model::section> sections;
    model::signature signature;
    model::grid grid;
    double offset = 0.0;  // pixels from the timeline start
    double scale = 480.0; // pixels per second
    double width = 0.0;
    double height = 0.0;
};

struct beat_grid_colors
{
    paint::color bar;
    paint::color beat;
    paint::color tick;
};

struct bar_ruler_style
{
    double font_pixel_size = 0.0;
    paint::color text;
    paint::color bar;
    paint::color beat;
    double text_h_padding = 0.0;
    double text_v_padding = 0.0;
    double bar_line_offset = 0.0;
    double beat_line_offset = 0.0;
};

// Thin vertical lines for bars, beats and grid steps, item by item in each
// section's tempo and metre. The painter's font is left alone. A view whose
// scale is not finite and positive draws nothing; so does an item whose
// tempo is not, or whose signature has a number below 1.
void paint_beat_grid(paint::painter& p, const beat_grid_frame& f, const beat_grid_colors& c);

// The ruler: bar and beat ticks and bar numbers in the painter's current
// font. Same refusals as the grid.
void paint_bar_ruler(paint::painter& p, const beat_grid_frame& f, const bar_ruler_style& s);

// The editor's timeline, sections, signature, grid, scroll and zoom, shared
// by the grid and the ruler. Before a model is set it shows an empty
// timeline in 4/4 at 480 px/s; setting no model keeps the readers there are.
class BeatGridModelBase : public zan::paint::quick_item_base
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(zan::qml::Editor* model READ model WRITE setModel NOTIFY modelChanged)

  public:
    explicit BeatGridModelBase(QQuickItem* parent = nullptr);

    Editor* model() const { return model_; }

  public Q_SLOTS:
    void setModel(zan::qml::Editor* v);

  Q_SIGNALS:
    void modelChanged(const zan::qml::Editor* model_);

  protected:
    // The readers' values and the item's size.
    beat_grid_frame frame() const;

  private:
    void bind_();

    QPointer<Editor> model_;
    flux::reader<model::signature> signature_;
    flux::reader<model::grid> grid_;
    flux::reader<model::timeline_items> items_;
    flux::reader<persist::table<model::section>> sections_;
    flux::reader<double> offset_;
    flux::reader<double> scale_;
};

// Hands the frame to the grid item's own paint. Moc reads the class the
// template derives from, as for every painted view.
#ifdef Q_MOC_RUN
#define ZAN_BEAT_GRID(T) zan::qml::BeatGridModelBase
#else
#define ZAN_BEAT_GRID(T) beat_grid_base<T>
#endif
template<typename T>
class beat_grid_base : public BeatGridModelBase
{
  public:
    using BeatGridModelBase::BeatGridModelBase;

  private:
    void paint_frame_(paint::painter& p) final { static_cast<T&>(*this).paint(p); }
};

class BeatGrid : public ZAN_BEAT_GRID(BeatGrid)
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor barColor READ barColor WRITE setBarColor NOTIFY barColorChanged)
    Q_PROPERTY(QColor beatColor READ beatColor WRITE setBeatColor NOTIFY beatColorChanged)
    Q_PROPERTY(QColor tickColor READ tickColor WRITE setTickColor NOTIFY tickColorChanged)

  public:
    explicit BeatGrid(QQuickItem* parent = nullptr);

    QColor barColor() const { return bar_color_; }
    QColor beatColor() const { return beat_color_; }
    QColor tickColor() const { return tick_color_; }

    // GUI thread, once per frame.
    void paint(paint::painter& p);

  public Q_SLOTS:
    void setBarColor(QColor v);
    void setBeatColor(QColor v);
    void setTickColor(QColor v);

  Q_SIGNALS:
    void barColorChanged(QColor bar_color_);
    void beatColorChanged(QColor beat_color_);
    void tickColorChanged(QColor tick_color_);

  private:
    QColor bar_color_;
    QColor beat_color_;
    QColor tick_color_;
};

class BeatGridHeader : public ZAN_BEAT_GRID(BeatGridHeader)
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl fontPath READ fontPath WRITE setFontPath NOTIFY fontPathChanged)
    Q_PROPERTY(
      double fontPixelSize READ fontPixelSize WRITE setFontPixelSize NOTIFY fontPixelSizeChanged)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor NOTIFY textColorChanged)
    Q_PROPERTY(QColor barColor READ barColor WRITE setBarColor NOTIFY barColorChanged)
    Q_PROPERTY(QColor beatColor READ beatColor WRITE setBeatColor NOTIFY beatColorChanged)
    Q_PROPERTY(
      double textHPadding READ textHPadding WRITE setTextHPadding NOTIFY textHPaddingChanged)
    Q_PROPERTY(
      double textVPadding READ textVPadding WRITE setTextVPadding NOTIFY textVPaddingChanged)
    Q_PROPERTY(
      double barLineOffset READ barLineOffset WRITE setBarLineOffset NOTIFY barLineOffsetChanged)
    Q_PROPERTY(
      double beatLineOffset READ beatLineOffset WRITE beatLineOffset NOTIFY beatLineOffsetChanged)

  public:
    explicit BeatGridHeader(QQuickItem* parent = nullptr);

    QUrl fontPath() const { return font_path_; }
    double fontPixelSize() const { return font_pixel_size_; }
    QColor textColor() const { return text_color_; }
    QColor barColor() const { return bar_color_; }
    QColor beatColor() const { return beat_color_; }
    double textHPadding() const { return text_h_padding_; }
    double textVPadding() const { return text_v_padding_; }
    double barLineOffset() const { return bar_line_offset_; }
    double beatLineOffset() const { return beat_line_offset_; }

    // GUI thread, once per frame.
    void paint(paint::painter& p);

  public Q_SLOTS:
    void setFontPath(QUrl v);
    void setFontPixelSize(double v);
    void setTextColor(QColor v);
    void setBarColor(QColor v);
    void setBeatColor(QColor v);
    void setTextHPadding(double v);
    void setTextVPadding(double v);
    void setBarLineOffset(double v);
    // The interface writes this one without the "set" prefix.
    void beatLineOffset(double v);

  Q_SIGNALS:
    void fontPathChanged(QUrl font_path_);
    void fontPixelSizeChanged(double font_pixel_size_);
    void textColorChanged(QColor text_color_);
    void barColorChanged(QColor bar_color_);
    void beatColorChanged(QColor beat_color_);
    void textHPaddingChanged(double text_h_padding_);
    void textVPaddingChanged(double text_v_padding_);
    void barLineOffsetChanged(double bar_line_offset_);
    void beatLineOffsetChanged(double beat_line_offset_);

  private:
    paint::font font_;
    QUrl font_path_;
    double font_pixel_size_ = 0.0;
    QColor text_color_;
    QColor bar_color_;
    QColor beat_color_;
    double text_h_padding_ = 0.0;
    double text_v_padding_ = 0.0;
    double bar_line_offset_ = 0.0;
    double beat_line_offset_ = 0.0;
};

} // namespace zan::qml
