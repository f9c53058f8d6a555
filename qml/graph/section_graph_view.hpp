#pragma once

#include "lib/flux/context.hpp"
#include "lib/flux/reader.hpp"
#include "lib/paint/color.hpp"
#include "lib/paint/font.hpp"
#include "lib/paint/image.hpp"
#include "lib/paint/painter.hpp"
#include "lib/persist/set.hpp"
#include "model/arrangement/arrangement_action.hpp"
#include "model/arrangement/form.hpp"
#include "model/arrangement/form_action.hpp"
#include "model/graph/layouts.hpp"
#include "qml/graph/section_graph_object.hpp"
#include "qml/graph/section_graph_records.hpp"
#include "qml/graph/section_texts.hpp"
#include "qml/views/quick_item.hpp"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QTransform>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

Q_MOC_INCLUDE("qml/arrangement_object.hpp")
Q_MOC_INCLUDE("qml/editor_object.hpp")

namespace zan::qml {

class Arrangement;
class Editor;

// What the view reads of the store: the arrangement's readers and the
// context its edits go through. The arrangement object hands them over.
struct section_graph_sources
{
    flux::context<model::arrangement_action> context;
    flux::reader<section_table> sections;
    flux::reader<section_order_t> section_order;
    flux::reader<model::form_id> current_form_id;
    flux::reader<model::form> form;
    flux::reader<bool> playing;
    flux::reader<model::section_id> playing_section;
    flux::reader<double> bpm;
};

// The set of sections the editor's selection covers.
using section_id_set = persist::set<model::section_id>;

// The painted node-link editor of the current form: one node per section,
// one arrow per positive transition, labels, sliders and remove buttons.
// Node positions come from the attached layout object and glide to each new
// layout; the view fits the layout into the item when the form, the model or
// the layout object changes. GUI thread only.
class SectionGraphView : public ZAN_PAINTED_ITEM(SectionGraphView)
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zan::qml::Arrangement* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(zan::qml::Editor* editor READ editor WRITE setEditor NOTIFY editorChanged)
    Q_PROPERTY(zan::qml::SectionGraph* graphLayout READ graphLayout WRITE setGraphLayout NOTIFY
                 graphLayoutChanged)
    Q_PROPERTY(QUrl fontPath READ fontPath WRITE setFontPath NOTIFY fontPathChanged)
    Q_PROPERTY(QUrl boldFontPath READ boldFontPath WRITE setBoldFontPath NOTIFY boldFontPathChanged)
    Q_PROPERTY(
      double fontPixelSize READ fontPixelSize WRITE setFontPixelSize NOTIFY fontPixelSizeChanged)
    Q_PROPERTY(QVariantMap colors READ colors WRITE setColors NOTIFY colorsChanged)
    Q_PROPERTY(double circlePenWidth READ circlePenWidth WRITE setCirclePenWidth NOTIFY
                 circlePenWidthChanged)
    Q_PROPERTY(double selectedCirclePenWidth READ selectedCirclePenWidth WRITE
                 setSelectedCirclePenWidth NOTIFY selectedCirclePenWidthChanged)
    Q_PROPERTY(
      double linePenWidth READ linePenWidth WRITE setLinePenWidth NOTIFY linePenWidthChanged)
    Q_PROPERTY(double selectedLinePenWidth READ selectedLinePenWidth WRITE setSelectedLinePenWidth
                 NOTIFY selectedLinePenWidthChanged)
    Q_PROPERTY(double circleSize READ circleSize WRITE setCircleSize NOTIFY circleSizeChanged)
    Q_PROPERTY(double dynamicCircleSize READ dynamicCircleSize WRITE setDynamicCircleSize NOTIFY
                 dynamicCircleSizeChanged)
    Q_PROPERTY(double selfConnectionAngle READ selfConnectionAngle WRITE setSelfConnectionAngle
                 NOTIFY selfConnectionAngleChanged)
    Q_PROPERTY(double selfConnectionControlX READ selfConnectionControlX WRITE
                 setSelfConnectionControlX NOTIFY selfConnectionControlXChanged)
    Q_PROPERTY(double selfConnectionControlY READ selfConnectionControlY WRITE
                 setSelfConnectionControlY NOTIFY selfConnectionControlYChanged)
    Q_PROPERTY(double convergenceSpeed READ convergenceSpeed WRITE setConvergenceSpeed NOTIFY
                 convergenceSpeedChanged)
    Q_PROPERTY(double beatPulse READ beatPulse WRITE setBeatPulse NOTIFY beatPulseChanged)
    Q_PROPERTY(bool readonly READ readonly WRITE setReadonly NOTIFY readonlyChanged)
    Q_PROPERTY(bool highlightComponents READ highlightComponents WRITE setHighlightComponents NOTIFY
                 highlightComponentsChanged)
    Q_PROPERTY(bool highlightRecursiveComponents READ highlightRecursiveComponents WRITE
                 setHighlightRecursiveComponents NOTIFY highlightRecursiveComponentsChanged)
    Q_PROPERTY(bool highlightShortestPath READ highlightShortestPath WRITE setHighlightShortestPath
                 NOTIFY highlightShortestPathChanged)
    Q_PROPERTY(int selectedSections READ selectedSections NOTIFY selectedSectionsChanged)
    Q_PROPERTY(QString hoveredSectionUuid READ hoveredSectionUuid NOTIFY hoveredSectionUuidChanged)
    Q_PROPERTY(zan::qml::SectionTexts* sectionTexts READ sectionTexts NOTIFY sectionTextsChanged)
    Q_PROPERTY(Tool tool READ tool WRITE setTool NOTIFY toolChanged)
    Q_PROPERTY(bool highlightLongestPath READ highlightLongestPath WRITE setHighlightLongestPath
                 NOTIFY highlightLongestPathChanged)

  public:
    enum Tool
    {
        Edit = 0,
        Remove = 1,
    };
    Q_ENUM(Tool)

    enum class probability_type
    {
        transition = 0,
        start = 1,
        end = 2,
    };

    enum class interaction_type
    {
        none,
        pan,
        section_press,
        multi_select,
        area_selection,
        link_drag,
        edge_press,
        slider_drag,
    };

    using slider_target = std::variant<edge, model::section_id>;

    // The slider under the pointer at a press.
    struct probability_widget_grab
    {
        probability_type type = probability_type::transition;
        slider_target target;
        float probability_at_press = 0.0f;
        float pointer_probability = 0.0f;
    };

    struct probability_slider
    {
        probability_type type = probability_type::transition;
        slider_target target;
        QRectF rect;
    };

    // A colour lookup's choices: the plain colour, one per component group
    // and the two path colours. Points into the palette that holds it.
    struct color_set
    {
        const paint::color& base;
        const std::vector<paint::color>& groups;
        const paint::color& shortest;
        const paint::color& longest;
    };

    // The ready-to-paint colours, rebuilt from `colors`.
    struct palette_t
    {
        palette_t() = default;
        palette_t(const palette_t&) = delete;
        palette_t& operator=(const palette_t&) = delete;

        // The selection variant of c: moved in saturation and lightness by
        // the theme's step from "selected" to "fg", always opaque.
        paint::color selection_color_from_color(const QColor& c) const;

        double fg_saturation = 0.0;
        double fg_lightness = 0.0;
        double selected_saturation = 0.0;
        double selected_lightness = 0.0;
        paint::color bg;
        paint::color fg;
        paint::color highlight;
        paint::color selected;
        paint::color rubber_band;
        paint::color rubber_band_fill;
        std::vector<paint::color> groups;
        std::vector<paint::color> selected_groups;
        paint::color shortest;
        paint::color selected_shortest;
        paint::color longest;
        paint::color selected_longest;
        color_set main_set{ fg, groups, shortest, longest };
        color_set selected_set{ fg, selected_groups, selected_shortest, selected_longest };
        color_set hover_set{ fg, selected_groups, selected_shortest, selected_longest };
        bool dirty = false;
    };

    struct images
    {
        paint::image remove;
        paint::image remove_selected;
    };

    // Time on a monotonic clock; the screen's refresh rate in Hz, none for a
    // window without a screen.
    using monotonic_clock = std::function<std::chrono::nanoseconds()>;
    using refresh_rate_source = std::function<std::optional<double>()>;
    using cursor_source = std::function<QPoint()>;
    using modifiers_source = std::function<Qt::KeyboardModifiers()>;

    explicit SectionGraphView(QQuickItem* parent = nullptr);
    ~SectionGraphView() override;

    // Follows the arrangement's readers and dispatches through its context.
    void bind(section_graph_sources sources);
    // Follows the editor selection's set of sections.
    void bind_editor(flux::reader<section_id_set> editor_section_selection);

    // Seams, for tests and for platforms without the default.
    void set_clock(monotonic_clock clock);
    void set_refresh_rate_source(refresh_rate_source source) { refresh_rate_ = std::move(source); }
    void set_cursor_source(cursor_source source) { cursor_ = std::move(source); }
    void set_modifiers_source(modifiers_source source) { modifiers_ = std::move(source); }

    Arrangement* model() const;
    Editor* editor() const;
    QUrl fontPath() const { return font_path_; }
    QUrl boldFontPath() const { return bold_font_path_; }
    double fontPixelSize() const { return font_pixel_size_; }
    QVariantMap colors() const { return qml_colors_; }
    double circlePenWidth() const { return circle_pen_width_; }
    double selectedCirclePenWidth() const { return selected_circle_pen_width_; }
    double linePenWidth() const { return line_pen_width_; }
    double selectedLinePenWidth() const { return selected_line_pen_width_; }
    double circleSize() const { return circle_size_; }
    double dynamicCircleSize() const { return dynamic_circle_size_; }
    double selfConnectionAngle() const { return self_connection_angle; }
    double selfConnectionControlX() const { return self_connection_control_x; }
    double selfConnectionControlY() const { return self_connection_control_y; }
    double convergenceSpeed() const { return convergence_speed_; }
    double beatPulse() const { return beatPulse_; }
    bool readonly() const { return readonly_; }
    bool highlightComponents() const { return highlight_components_; }
    bool highlightRecursiveComponents() const { return highlight_recursive_components_; }
    bool highlightShortestPath() const { return highlight_shortest_path_; }
    int selectedSections() const { return static_cast<int>(selected_sections.size()); }
    QString hoveredSectionUuid() const;
    SectionTexts* sectionTexts() { return &section_texts; }
    Tool tool() const { return tool_; }
    bool highlightLongestPath() const { return highlight_longest_path_; }
    SectionGraph* graphLayout() const { return graph_layout_; }
    // A different object is taken and told, without a repaint of its own.
    void setGraphLayout(SectionGraph* g);

    bool isFullyVisible() const;

    // The frame, called by the painting base: it reads what the tables and
    // the animation hold and draws, changing nothing.
    void paint(paint::painter& p) const;

    // Read by the labels model and the tests.
    const QTransform& graph_to_item_transform() const { return graph_to_item; }
    const model::layout_positions& node_positions() const { return positions; }
    double view_scale() const { return scale; }
    QPointF view_translation() const { return translation; }
    double view_target_scale() const { return target_scale; }
    QPointF view_target_translation() const { return target_translation; }
    const palette_t& palette_colors() const { return palette; }
    const images& icon_images() const { return icons; }
    const std::vector<text_to_draw>& frame_texts() const { return texts; }
    const std::unordered_map<model::section_id, text_state>& label_states() const
    {
        return text_states;
    }
    const std::vector<probability_slider>& frame_sliders() const { return sliders; }
    const std::vector<edge>& frame_edges() const { return drawn_edges; }
    // How often the palette was rebuilt from `colors`.
    int color_rebuilds() const { return color_rebuilds_; }

    // The icon tint: the pixel's alpha kept, its colour the tint times that
    // alpha. Exposed for its own test.
    static paint::image tint_icon(QImage& icon, const QColor& tint);

  public Q_SLOTS:
    // Null keeps the readers of the last object set: the view goes on
    // showing that document rather than an empty one.
    void setModel(zan::qml::Arrangement* v);
    void setEditor(zan::qml::Editor* v);
    void setFontPath(QUrl v);
    void setBoldFontPath(QUrl v);
    void setFontPixelSize(double v);
    void setColors(QVariantMap v);
    void setCirclePenWidth(double v);
    void setSelectedCirclePenWidth(double v);
    void setLinePenWidth(double v);
    void setSelectedLinePenWidth(double v);
    void setCircleSize(double v);
    void setDynamicCircleSize(double v);
    void setSelfConnectionAngle(double v);
    void setSelfConnectionControlX(double v);
    void setSelfConnectionControlY(double v);
    void setConvergenceSpeed(double v);
    void setBeatPulse(double v);
    void setReadonly(bool v);
    void setHighlightComponents(bool v);
    void setHighlightRecursiveComponents(bool v);
    void setHighlightShortestPath(bool v);
    void setTool(zan::qml::SectionGraphView::Tool v);
    void setHighlightLongestPath(bool v);

  Q_SIGNALS:
    void modelChanged(const zan::qml::Arrangement* model_);
    void editorChanged(const zan::qml::Editor* editor_);
    void fontPathChanged(QUrl font_path_);
    void boldFontPathChanged(QUrl bold_font_path_);
    void fontPixelSizeChanged(double font_pixel_size_);
    void colorsChanged(QVariantMap qml_colors_);
    void circlePenWidthChanged(double circle_pen_width_);
    void selectedCirclePenWidthChanged(double selected_circle_pen_width_);
    void linePenWidthChanged(double line_pen_width_);
    void selectedLinePenWidthChanged(double selected_line_pen_width_);
    void circleSizeChanged(double circle_size_);
    void dynamicCircleSizeChanged(double dynamic_circle_size_);
    void selfConnectionAngleChanged(double self_connection_angle);
    void selfConnectionControlXChanged(double self_connection_control_x);
    void selfConnectionControlYChanged(double self_connection_control_y);
    void convergenceSpeedChanged(double convergence_speed_);
    void beatPulseChanged(double beatPulse_);
    void readonlyChanged(bool readonly_);
    void highlightComponentsChanged(bool highlight_components_);
    void highlightRecursiveComponentsChanged(bool highlight_recursive_components_);
    void highlightShortestPathChanged(bool highlight_shortest_path_);
    void toolChanged(zan::qml::SectionGraphView::Tool tool_);
    void highlightLongestPathChanged(bool highlight_longest_path_);
    void graphLayoutChanged(zan::qml::SectionGraph* graphLayout);
    void tweakMenuRequested(QPointF pos);
    void selectedSectionsChanged(int sections);
    void hoveredSectionUuidChanged(QString uuid);
    void sectionSelectionRequested(QString sectionId);
    void sectionTextsChanged();

  protected:
    void geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) override;

    // What the table building and the painting steps share: the size of a
    // pixel in graph units and the modifiers the tables were built with.
    struct paint_state
    {
        double pixel = 1.0;
        Qt::KeyboardModifiers modifiers;
        bool shift_only = false;
        bool shift_control = false;
    };

    struct self_arc_t
    {
        std::vector<QPointF> points;
        QRectF bounds;
    };

    // Binding, layout and animation.
    void bind_model();
    void bind_model_editor();
    void switch_graph(SectionGraph* g);
    void reinit_graph_layout();
    void on_visibility_changed();
    void on_layout(const model::graph_layout& layout);
    void on_sections(const section_table& table);
    void on_tool_changed(Tool tool);
    void update_self_connection_arc();
    // True when something still moves, which asks for the next step.
    bool update_animations(double dt);
    // One tick of the animation timer: the first ends the time in which
    // targets are shown at once, later ones glide towards them; the timer
    // stops once nothing moves.
    void step_animation();
    // Starts the animation timer at the display's rate unless it runs.
    void start_animation();
    // After new targets or positions: before the first tick the view jumps
    // to them, later the timer glides there; the tables follow either way.
    void targets_changed();
    // The transforms from the translation and scale, then the hit tables and
    // the hover under the pointer.
    void update_transforms();
    // What input hit-tests (drawn edges, labels and node obstacles, sliders,
    // the label rows) rebuilt from the layout, the transform, the model and
    // the modifiers. Each change of those calls it, so that input never reads
    // tables older than the state it acts on.
    void rebuild_hit_tables();
    // The tables again and the hover under the pointer, then a frame.
    void refresh_hit_state();
    paint_state frame_state() const;
    void fit_in_rect(QRectF rect, QRectF bounds);
    void animate_scale(double s);
    void animate_translation(QPointF p);
    void set_scale(double s);

    // Input upkeep the frame and the store watchers call.
    void recompute_section_hover(std::optional<QPointF> q);
    std::optional<model::section_id> section_at_position(QPointF q) const;
    std::optional<edge> edge_at_position(QPointF p) const;
    void handle_section_removal(const model::section_id& id);

    // Colours and icons.
    void recompute_colors();
    void rebuild_colors();

    // The tables' parts: the edges as drawn from each node and the sliders
    // of the selection (its sections at their places in the item).
    struct selected_section_view
    {
        model::section_id id;
        QPointF position;
    };
    void build_edges(const model::section_id& s, QPointF P, double pixel);
    void build_sliders(const std::vector<selected_section_view>& selected_views);
    QRectF probability_widget_rect(QPointF centre) const;
    // Whether the section's node and label show the hover: Shift with
    // Control hides it, and a read-only view never shows it.
    bool shows_hover(const model::section_id& s, const paint_state& ps) const;

    // Painting.
    void paint_sections(paint::painter& p, const paint_state& ps) const;
    void paint_edge_hover(paint::painter& p, const paint_state& ps) const;
    void paint_edge_selection(paint::painter& p, const paint_state& ps) const;
    void paint_edge_drag(paint::painter& p, const paint_state& ps) const;
    void paint_selection_rectangle(paint::painter& p) const;
    void paint_sliders(paint::painter& p) const;
    void paint_remove_buttons(paint::painter& p) const;
    void draw_edge(paint::painter& p, const edge& e, double pixel) const;
    void draw_arrow(paint::painter& p, QLineF line, double size) const;
    void draw_probability_widget(paint::painter& p,
                                 probability_type type,
                                 float value,
                                 QRectF rect,
                                 std::optional<QPointF> hover) const;
    // The weight a slider shows, as stored.
    float slider_value(const probability_slider& s) const;
    paint::color get_section_color(const color_set& set, const model::section_id& s) const;
    paint::color get_edge_color(const color_set& set,
                                const model::section_id& a,
                                const model::section_id& b) const;
    paint::color get_section_component_color(const color_set& set, int index, int count) const;
    self_arc_t self_connection_arc(double radius) const;

    // Labels.
    void queue_label(const paint::font& measure,
                     const model::section_id& s,
                     const QString& name,
                     QPointF position,
                     bool hovered,
                     bool selected,
                     const paint::color& main,
                     const paint::color& sel,
                     int start,
                     double pixel);
    // Sorts the queued labels, decides their fades and lists the rows.
    void settle_labels();
    void paint_text(paint::painter& p, const paint::font& label_font) const;
    bool update_text_visibility(std::vector<text_to_draw>& labels,
                                std::unordered_map<model::section_id, text_state>& states);

    // The members behind the writable properties; the arrangement and
    // editor objects are the application's, never owned here.
    QPointer<Arrangement> model_;
    QPointer<Editor> editor_;
    QUrl font_path_;
    QUrl bold_font_path_;
    double font_pixel_size_ = 10.0;
    QVariantMap qml_colors_;
    double circle_pen_width_ = 1.0;
    double selected_circle_pen_width_ = 3.0;
    double line_pen_width_ = 1.0;
    double selected_line_pen_width_ = 2.0;
    double circle_size_ = 10.0;
    double dynamic_circle_size_ = 0.0;
    double self_connection_angle = 0.15;
    double self_connection_control_x = 20.0;
    double self_connection_control_y = 50.0;
    double convergence_speed_ = 0.5;
    double beatPulse_ = 0.0;
    bool readonly_ = false;
    bool highlight_components_ = false;
    bool highlight_recursive_components_ = false;
    bool highlight_shortest_path_ = false;
    Tool tool_ = Edit;
    bool highlight_longest_path_ = false;

    // Measures the labels on the user thread; painting makes its own fonts
    // on the thread that paints.
    paint::font font;
    flux::context<model::arrangement_action> context;

    flux::reader<section_table> sections;
    flux::reader<section_order_t> section_order;
    flux::reader<model::form_id> current_form_id;
    flux::reader<model::form> form;
    flux::reader<bool> playing;
    flux::reader<model::section_id> playing_section;
    flux::reader<section_id_set> editor_section_selection;
    flux::reader<double> bpm;
    flux::reader<model::section_probabilities> section_probabilities;

    QPointer<SectionGraph> graph_layout_;
    QPointer<SectionGraph> connected_graph;
    // The layout object this view last started; a replaced one is stopped so
    // that it neither ticks on nor follows the store for nothing.
    QPointer<SectionGraph> started_graph;

    model::layout_positions positions;
    model::layout_positions target_positions;
    std::optional<QPointF> hover_position;
    std::optional<QPointF> press_position;
    std::optional<QPointF> last_position;
    std::optional<edge> hovered_edge;
    std::optional<model::section_id> hovered_section;
    std::optional<model::section_id> edited_section;
    std::optional<model::section_id> hovered_remove_button;
    bool drag_started = false;
    std::optional<probability_widget_grab> grab;
    std::vector<probability_slider> sliders;
    std::optional<model::section_id> pressed_section;
    std::set<model::section_id> selected_sections;
    std::vector<text_to_draw> texts;
    std::unordered_map<model::section_id, text_state> text_states;
    SectionTexts section_texts;
    std::vector<edge> drawn_edges;
    std::vector<std::pair<edge, QPointF>> selected_edges;
    self_arc_t self_arc;
    QRectF layout_bounds;
    QPointF translation{ 0.0, 0.0 };
    double scale = 1.0;
    QPointF target_translation{ 0.0, 0.0 };
    double target_scale = 1.0;
    QTransform graph_to_item;
    QTransform item_to_graph;
    bool animations_started = false;
    bool fit_pending = false;
    interaction_type interaction = interaction_type::none;
    std::chrono::nanoseconds last_tick_time{};
    // The modifiers the tables were built with; the frame draws by them too.
    Qt::KeyboardModifiers table_modifiers;
    QTimer animation_timer;

    palette_t palette;
    images icons;

  private:
    section_table last_sections_;
    int color_rebuilds_ = 0;
    monotonic_clock clock_;
    refresh_rate_source refresh_rate_;
    cursor_source cursor_;
    modifiers_source modifiers_;

    // Editing input: what lies under the pointer, the gestures and the
    // invokables that edit the form and the sections.
  public:
    Q_INVOKABLE void connectSelection();
    Q_INVOKABLE void disconnectSelection();
    Q_INVOKABLE void editSectionName(bool editing);
    Q_INVOKABLE void renameSection(QString sectionId, QString txt);
    Q_INVOKABLE void removeSection(QString sectionId);
    Q_INVOKABLE void fitInBoundingRect();

  protected:
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // Delete and Backspace are the view's own keys while it has the focus:
    // the window's shortcuts for them wait.
    bool event(QEvent* event) override;

    std::optional<probability_widget_grab> probability_widget_at_position(QPointF p) const;
    // A missing or non-finite weight reads 0.
    float get_probability(const model::form& f,
                          probability_type type,
                          const slider_target& target) const;
    void change_all_sections_probability(probability_type type, float delta);
    void link_sections(const std::set<model::section_id>& sources,
                       const model::section_id& target,
                       bool forward);
    void handle_area_selection(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers);
    void handle_edge_selection(const edge& e, QPointF anchor);
    void edit_tool_mouse_press(QMouseEvent* event);
    void remove_tool_mouse_press(QMouseEvent* event);

  private:
    void pointer_moved(QMouseEvent* event);
    // The hover at the pointer (none: it left), then the tables.
    void pointer_at(std::optional<QPointF> p);
    // Sends a weight edit to the current form: nothing before the view is
    // bound (no current form) or for a weight that is not finite.
    void dispatch_weight(model::form_action a);
    // Nothing for a section the view does not know (or before it is bound).
    void dispatch_deletion(const model::section_id& id);
};

} // namespace zan::qml
