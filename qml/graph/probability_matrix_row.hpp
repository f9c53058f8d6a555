#pragma once

#include "lib/flux/context.hpp"
#include "lib/flux/reader.hpp"
#include "lib/paint/font.hpp"
#include "lib/paint/painter.hpp"
#include "lib/persist/map.hpp"
#include "lib/persist/set.hpp"
#include "model/arrangement/form.hpp"
#include "model/arrangement/form_action.hpp"
#include "qml/arrangement_object.hpp"
#include "qml/editor_object.hpp"
#include "qml/graph/section_graph_object.hpp"
#include "qml/views/quick_item.hpp"

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <cstddef>
#include <optional>

namespace zan::qml {

// What a matrix row reads of the store and the context its edits go through.
struct probability_row_sources
{
    // Each form edit goes to the current form.
    flux::context<model::form_action> context;
    flux::reader<section_order_t> section_order;
    flux::reader<model::form> form;
    flux::reader<model::section_id> playing_section;
};

// The arrangement object's readers, and its context with every form edit
// wrapped for the current form.
probability_row_sources probability_row_sources_of(const Arrangement& arrangement);

// One row of the current form's probability matrix: the row section's start
// weight, its weight to each section in section order, and its end weight,
// each a bar filled from the bottom (0 to 100). A press sets a bar from the
// pointer's height and a drag keeps setting it, also across bars; `offsetX`
// scrolls the section columns while the start column stays. GUI thread only.
class ProbabilityMatrixRow : public ZAN_PAINTED_ITEM(ProbabilityMatrixRow)
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zan::qml::Arrangement* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(zan::qml::Editor* editor READ editor WRITE setEditor NOTIFY editorChanged)
    Q_PROPERTY(QString sectionId READ sectionId WRITE setSectionId NOTIFY sectionIdChanged)
    Q_PROPERTY(double offsetX READ offsetX WRITE setOffsetX NOTIFY offsetXChanged)
    Q_PROPERTY(double startClipX READ startClipX WRITE setStartClipX NOTIFY startClipXChanged)
    Q_PROPERTY(QUrl fontPath READ fontPath WRITE setFontPath NOTIFY fontPathChanged)
    Q_PROPERTY(
      double fontPixelSize READ fontPixelSize WRITE setFontPixelSize NOTIFY fontPixelSizeChanged)
    Q_PROPERTY(
      double gridPixelSize READ gridPixelSize WRITE setGridPixelSize NOTIFY gridPixelSizeChanged)
    Q_PROPERTY(QColor bgColor READ bgColor WRITE setBgColor NOTIFY bgColorChanged)
    Q_PROPERTY(QColor fgColor READ fgColor WRITE setFgColor NOTIFY fgColorChanged)
    Q_PROPERTY(QColor highlightColor READ highlightColor WRITE setHighlightColor NOTIFY
                 highlightColorChanged)
    Q_PROPERTY(bool isHovered READ isHovered WRITE setIsHovered NOTIFY isHoveredChanged)
    Q_PROPERTY(int hoveredColumnIndex READ hoveredColumnIndex WRITE setHoveredColumnIndex NOTIFY
                 hoveredColumnIndexChanged)
    Q_PROPERTY(int hoveredColumnIndexOverride READ hoveredColumnIndexOverride WRITE
                 setHoveredColumnIndexOverride NOTIFY hoveredColumnIndexOverrideChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(bool isSelected READ isSelected NOTIFY isSelectedChanged)

  public:
    using transition_map = persist::map<model::section_transition, float>;
    using section_id_set = persist::set<model::section_id>;

    // Sizes from `gridPixelSize` and the height, in whole pixels: margin m,
    // bar width w and height h, column step s, first section origin o.
    struct geometry
    {
        double m = 0.0;
        double w = 0.0;
        double h = 0.0;
        double s = 0.0;
        double o = 0.0;

        // Without a positive step and bar height nothing is drawn or edited.
        bool usable() const { return s > 0.0 && h > 0.0; }
    };

    // A column: 0 the start, 1..n the sections in order, n + 1 the end (and
    // beyond, no column at all); its cell or its bar.
    struct column_hit
    {
        std::size_t index = 0;
        QRectF rect;
    };

    explicit ProbabilityMatrixRow(QQuickItem* parent = nullptr);
    ~ProbabilityMatrixRow() override;

    // Follows the arrangement's readers and edits through its context; the
    // `model` property binds through the same seam.
    void bind(probability_row_sources sources);
    // Follows the set of sections the editor's selection covers.
    void bind_editor(flux::reader<section_id_set> selected_sections);

    geometry row_geometry() const;
    // The column under x; none for a pointer left of the start cell's place
    // (a scroll past the start) or too far right to have an index.
    std::optional<column_hit> get_step(double x, bool whole_cell) const;

    // The frame, called by the painting base.
    void paint(paint::painter& p);

    Arrangement* model() const { return model_; }
    Editor* editor() const { return editor_; }
    QString sectionId() const { return section_id_; }
    double offsetX() const { return offset_x_; }
    double startClipX() const { return start_clip_x_; }
    QUrl fontPath() const { return font_path_; }
    double fontPixelSize() const { return font_pixel_size_; }
    double gridPixelSize() const { return grid_pixel_size_; }
    QColor bgColor() const { return bg_color_; }
    QColor fgColor() const { return fg_color_; }
    QColor highlightColor() const { return highlight_color_; }
    bool isHovered() const { return is_hovered_; }
    int hoveredColumnIndex() const { return hovered_column_index_; }
    int hoveredColumnIndexOverride() const { return hovered_column_index_override_; }
    bool isPlaying() const { return is_playing_.get(); }
    bool isSelected() const { return is_selected_.get(); }

  public Q_SLOTS:
    void setModel(zan::qml::Arrangement* v);
    void setEditor(zan::qml::Editor* v);
    void setSectionId(QString v);
    void setOffsetX(double v);
    void setStartClipX(double v);
    void setFontPath(QUrl v);
    void setFontPixelSize(double v);
    void setGridPixelSize(double v);
    void setBgColor(QColor v);
    void setFgColor(QColor v);
    void setHighlightColor(QColor v);
    void setIsHovered(bool v);
    void setHoveredColumnIndex(int v);
    void setHoveredColumnIndexOverride(int v);

  Q_SIGNALS:
    void modelChanged(const zan::qml::Arrangement* model_);
    void editorChanged(const zan::qml::Editor* editor_);
    void sectionIdChanged(QString section_id_);
    void offsetXChanged(double offset_x_);
    void startClipXChanged(double start_clip_x_);
    void fontPathChanged(QUrl font_path_);
    void fontPixelSizeChanged(double font_pixel_size_);
    void gridPixelSizeChanged(double grid_pixel_size_);
    void bgColorChanged(QColor bg_color_);
    void fgColorChanged(QColor fg_color_);
    void highlightColorChanged(QColor highlight_color_);
    void isHoveredChanged(bool is_hovered_);
    void hoveredColumnIndexChanged(int hovered_column_index_);
    void hoveredColumnIndexOverrideChanged(int hovered_column_index_override_);
    void isPlayingChanged(bool isPlaying);
    void isSelectedChanged(bool isSelected);

  protected:
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void rebind();
    void rebind_editor();
    // Back to the unbound row: constant readers and no context.
    void unbind();
    // The row section from `sectionId`; text that is no id unbinds the row
    // and throws.
    model::section_id parse_row_section();
    // The edit of column k to `value`; none for a column without a section.
    std::optional<model::form_action> action_for(std::size_t k, float value) const;
    float value_from_height(double y, const geometry& g) const;
    void draw_cell(paint::painter& p,
                   const geometry& g,
                   std::size_t index,
                   float probability,
                   double clip) const;

    QPointer<Arrangement> model_;
    QPointer<Editor> editor_;
    QString section_id_;
    double offset_x_ = 0.0;
    double start_clip_x_ = 0.0;
    QUrl font_path_;
    double font_pixel_size_ = 16.0;
    double grid_pixel_size_ = 0.0;
    QColor bg_color_{ 0x00, 0x00, 0x00 };
    QColor fg_color_{ 0xaa, 0xaa, 0xaa };
    QColor highlight_color_{ 0xff, 0xff, 0xff };
    bool is_hovered_ = false;
    int hovered_column_index_ = -1;
    int hovered_column_index_override_ = -1;

    paint::font font_;
    flux::context<model::form_action> form_context_;
    bool can_edit_ = false;
    model::section_id row_section_;
    flux::reader<section_order_t> section_order_;
    flux::reader<float> start_probability_;
    flux::reader<transition_map> transitions_;
    flux::reader<model::section_id> playing_section_;
    flux::reader<section_id_set> selected_sections_;
    bool pressed_ = false;
    std::size_t drag_column_ = 0;
    flux::reader<bool> is_playing_;
    flux::reader<bool> is_selected_;

    std::optional<probability_row_sources> sources_;
    flux::reader<section_id_set> editor_sections_;
};

} // namespace zan::qml
