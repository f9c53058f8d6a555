#pragma once

#include "lib/flux/reader.hpp"
#include "lib/flux/state.hpp"
#include "lib/flux/tags.hpp"
#include "lib/paint/image.hpp"
#include "lib/persist/flex_vector.hpp"
#include "lib/persist/map.hpp"
#include "model/app_state/audio_cache.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/arrangement/audio_file_path.hpp"
#include "model/arrangement/ids.hpp"
#include "model/editor/editor.hpp"
#include "model/editor/selection.hpp"
#include "model/editor/view_state.hpp"
#include "model/timeline/timeline_item.hpp"
#include "model/timeline/timeline_pick.hpp"
#include "model/timeline/timeline_state.hpp"
#include "qml/arrangement_object.hpp"
#include "qml/editor_object.hpp"
#include "qml/timeline/timeline_lane_interaction.hpp"
#include "util/random_engine.hpp"

#include <QColor>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

namespace zan::qml {

// The transparent input layer over all track lanes, and the holder of what
// the lanes share: fonts, sizes, colours, the dot pattern, the store readers
// and the hover and press states they draw. Lanes register under their track
// so a hover change repaints only the lanes concerned; `updated()` repaints
// all of them. It paints nothing itself. A press that depends on what it
// sends (a region press that may prove a badge click) is answered once the
// store has applied what the press sent, where the press's dispatch
// completes; moves meanwhile only follow the pointer. No frame or polish
// carries input state. Pointer and key input is ignored until both `model`
// and `editor` are bound and a lane row has a height. GUI thread only.
class TimelineLaneArea : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
      QString hoveredRegionFileName READ hoveredRegionFileName NOTIFY hoveredRegionFileNameChanged)
    Q_PROPERTY(int hoveredRegionTrackIndex READ hoveredRegionTrackIndex NOTIFY
                 hoveredRegionTrackIndexChanged)
    Q_PROPERTY(
      double hoveredRegionStartS READ hoveredRegionStartS NOTIFY hoveredRegionStartSChanged)
    Q_PROPERTY(double hoveredRegionEndS READ hoveredRegionEndS NOTIFY hoveredRegionEndSChanged)
    Q_PROPERTY(zan::qml::Arrangement* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(zan::qml::Editor* editor READ editor WRITE setEditor NOTIFY editorChanged)
    Q_PROPERTY(QUrl fontPath READ fontPath WRITE setFontPath NOTIFY fontPathChanged)
    Q_PROPERTY(QUrl boldFontPath READ boldFontPath WRITE setBoldFontPath NOTIFY boldFontPathChanged)
    Q_PROPERTY(
      double fontPixelSize READ fontPixelSize WRITE setFontPixelSize NOTIFY fontPixelSizeChanged)
    Q_PROPERTY(
      double gridPixelSize READ gridPixelSize WRITE setGridPixelSize NOTIFY gridPixelSizeChanged)
    Q_PROPERTY(
      QVariantList groupColors READ groupColors WRITE setGroupColors NOTIFY groupColorsChanged)
    Q_PROPERTY(QStringList allGroupNumbers READ allGroupNumbers WRITE setAllGroupNumbers NOTIFY
                 allGroupNumbersChanged)
    Q_PROPERTY(QStringList selectedGroupNumbers READ selectedGroupNumbers WRITE
                 setSelectedGroupNumbers NOTIFY selectedGroupNumbersChanged)
    Q_PROPERTY(QString themeName READ themeName WRITE setThemeName NOTIFY themeNameChanged)
    Q_PROPERTY(QColor timeSelectionColor READ timeSelectionColor WRITE setTimeSelectionColor NOTIFY
                 timeSelectionColorChanged)
    Q_PROPERTY(
      QColor regionBgColor READ regionBgColor WRITE setRegionBgColor NOTIFY regionBgColorChanged)
    Q_PROPERTY(QColor regionHighlightColor READ regionHighlightColor WRITE setRegionHighlightColor
                 NOTIFY regionHighlightColorChanged)
    Q_PROPERTY(QColor regionRecordColor READ regionRecordColor WRITE setRegionRecordColor NOTIFY
                 regionRecordColorChanged)
    Q_PROPERTY(QColor regionSelectedColor READ regionSelectedColor WRITE setRegionSelectedColor
                 NOTIFY regionSelectedColorChanged)
    Q_PROPERTY(QColor regionWaveformColor READ regionWaveformColor WRITE setRegionWaveformColor
                 NOTIFY regionWaveformColorChanged)
    Q_PROPERTY(QColor regionProbabilityColor READ regionProbabilityColor WRITE
                 setRegionProbabilityColor NOTIFY regionProbabilityColorChanged)
    Q_PROPERTY(QColor regionGainColor READ regionGainColor WRITE setRegionGainColor NOTIFY
                 regionGainColorChanged)
    Q_PROPERTY(QColor regionMarkerColor READ regionMarkerColor WRITE setRegionMarkerColor NOTIFY
                 regionMarkerColorChanged)
    Q_PROPERTY(QColor regionSnapColor READ regionSnapColor WRITE setRegionSnapColor NOTIFY
                 regionSnapColorChanged)
    Q_PROPERTY(
      QRectF selectedArea READ selectedArea WRITE setSelectedArea NOTIFY selectedAreaChanged)
    Q_PROPERTY(bool showBeatLineMarker READ showBeatLineMarker WRITE setShowBeatLineMarker NOTIFY
                 showBeatLineMarkerChanged)
    Q_PROPERTY(
      bool isMousePressed READ isMousePressed WRITE setIsMousePressed NOTIFY isMousePressedChanged)
    Q_PROPERTY(QString pressInteractionType READ pressInteractionType WRITE setPressInteractionType
                 NOTIFY pressInteractionTypeChanged)
    Q_PROPERTY(bool canSplit READ canSplit NOTIFY canSplitChanged)

  public:
    using interaction_type = lane_input::interaction_type;
    using mouse_state = lane_input::mouse_state;
    using interaction_state = lane_input::interaction_state;
    using context_t = lane_input::area_context;
    using audio_files_t = persist::map<model::audio_file_id, model::audio_file_path>;

    // A lane's place in the registry, held by the lane for as long as it is
    // registered: made by a successful registration (which throws "double
    // registration of lane" for a lane already there), it unregisters when it
    // goes, unless the area or the lane went first.
    class registration
    {
      public:
        registration(TimelineLaneArea& area, QQuickItem& lane, model::track_id track);
        ~registration();
        registration(registration const&) = delete;
        registration& operator=(registration const&) = delete;
        registration(registration&& other) noexcept;
        registration& operator=(registration&& other) noexcept;

        TimelineLaneArea* area() const { return area_; }
        QQuickItem* lane() const { return lane_; }
        model::track_id const& track() const { return track_; }

      private:
        void release_() noexcept;

        QPointer<TimelineLaneArea> area_;
        QPointer<QQuickItem> lane_;
        model::track_id track_;
    };

    explicit TimelineLaneArea(QQuickItem* parent = nullptr);
    ~TimelineLaneArea() override;

    // The registry. A lane is any item (the lane passes itself); a lane
    // registered twice under a track throws "double registration of lane",
    // one unregistered that is not there "double unregistration of lane".
    void do_register(QQuickItem& lane, model::track_id track);
    void do_unregister(QQuickItem& lane, model::track_id track);
    // Repaints the lanes of the track; nothing for a track without lanes.
    void update_lane(model::track_id const& track);
    std::size_t lane_count(model::track_id const& track) const;

    // What the lanes read while painting. The readers are unbound until
    // `model` (the model's) and `editor` (the editor's) are set.
    flux::reader<model::arrangement> const& arrangement_reader() const { return arrangement_; }
    flux::reader<audio_files_t> const& audio_files_reader() const { return audio_files_; }
    flux::reader<model::audio_cache> const& audio_cache_reader() const { return audio_cache_; }
    flux::reader<model::editor> const& editor_reader() const { return editor_value_; }
    flux::reader<model::timeline_state> const& timeline_state_reader() const
    {
        return timeline_state_;
    }
    flux::reader<model::timeline_choices> const& timeline_choices_reader() const
    {
        return timeline_choices_;
    }
    flux::reader<persist::flex_vector<model::track_id>> const& track_order_reader() const
    {
        return track_order_;
    }
    flux::reader<bool> const& choices_current_reader() const { return choices_current_; }
    flux::reader<std::uint64_t> const& waveform_version_reader() const { return waveform_version_; }
    flux::reader<model::view_state> const& view_state_reader() const { return view_state_; }
    flux::reader<model::selection> const& selection_reader() const { return selection_; }
    // True once both objects are bound.
    bool bound() const;

    interaction_state const& hover_state() const { return hover_state_; }
    interaction_state const& press_state() const { return press_state_; }
    interaction_state const& current_state() const { return current_state_; }
    interaction_state const& group_click_state() const { return group_click_state_; }
    bool press_pending() const { return press_pending_; }
    // Pixels per em: twice the grid size.
    double em() const { return 2.0 * grid_pixel_size_; }
    paint::image const& dots_image() const { return dots_image_; }
    paint::image_pattern const& dots_pattern() const { return dots_pattern_; }

    // Gesture ids drawn from this seed from now on, so tests know them.
    void seed_gestures(util::random_engine::result_type seed) { gesture_random.seed(seed); }

    QString hoveredRegionFileName() const { return hovered_file_name_.get(); }
    int hoveredRegionTrackIndex() const { return hovered_track_index_.get(); }
    double hoveredRegionStartS() const { return hovered_start_s_.get(); }
    double hoveredRegionEndS() const { return hovered_end_s_.get(); }
    Arrangement* model() const { return model_; }
    Editor* editor() const { return editor_; }
    QUrl fontPath() const { return font_path_; }
    QUrl boldFontPath() const { return bold_font_path_; }
    double fontPixelSize() const { return font_pixel_size_; }
    double gridPixelSize() const { return grid_pixel_size_; }
    QVariantList groupColors() const { return group_colors_; }
    QStringList allGroupNumbers() const { return all_group_numbers_; }
    QStringList selectedGroupNumbers() const { return selected_group_numbers_; }
    QString themeName() const { return theme_name_; }
    QColor timeSelectionColor() const { return time_selection_color_; }
    QColor regionBgColor() const { return region_bg_color_; }
    QColor regionHighlightColor() const { return region_highlight_color_; }
    QColor regionRecordColor() const { return region_record_color_; }
    QColor regionSelectedColor() const { return region_selected_color_; }
    QColor regionWaveformColor() const { return region_waveform_color_; }
    QColor regionProbabilityColor() const { return region_probability_color_; }
    QColor regionGainColor() const { return region_gain_color_; }
    QColor regionMarkerColor() const { return region_marker_color_; }
    QColor regionSnapColor() const { return region_snap_color_; }
    QRectF selectedArea() const { return selected_area_; }
    bool showBeatLineMarker() const { return show_beat_line_marker_; }
    bool isMousePressed() const { return is_mouse_pressed_; }
    QString pressInteractionType() const { return press_interaction_type_; }
    // Whether `splitRegions()` has something to cut now.
    bool canSplit() const { return can_split_; }

    // Moves the regions selected at the last badge click into `group` (0
    // takes them out of their groups).
    Q_INVOKABLE void changeRegionGroup(int group);
    // Cuts the region under the pointer where the pointer is; off the
    // regions, what sounds under the cursor. Nothing without either.
    Q_INVOKABLE void splitRegions();

  public Q_SLOTS:
    // A repaint of the area, then `updated()`.
    void update();
    void setModel(zan::qml::Arrangement* v);
    void setEditor(zan::qml::Editor* v);
    void setFontPath(QUrl v);
    void setBoldFontPath(QUrl v);
    void setFontPixelSize(double v);
    void setGridPixelSize(double v);
    void setGroupColors(QVariantList v);
    void setAllGroupNumbers(QStringList v);
    void setSelectedGroupNumbers(QStringList v);
    void setThemeName(QString v);
    void setTimeSelectionColor(QColor v);
    void setRegionBgColor(QColor v);
    void setRegionHighlightColor(QColor v);
    void setRegionRecordColor(QColor v);
    void setRegionSelectedColor(QColor v);
    void setRegionWaveformColor(QColor v);
    void setRegionProbabilityColor(QColor v);
    void setRegionGainColor(QColor v);
    void setRegionMarkerColor(QColor v);
    void setRegionSnapColor(QColor v);
    void setSelectedArea(QRectF v);
    void setShowBeatLineMarker(bool v);
    void setIsMousePressed(bool v);
    void setPressInteractionType(QString v);

  Q_SIGNALS:
    void hoveredRegionFileNameChanged(QString hoveredRegionFileName);
    void hoveredRegionTrackIndexChanged(int hoveredRegionTrackIndex);
    void hoveredRegionStartSChanged(double hoveredRegionStartS);
    void hoveredRegionEndSChanged(double hoveredRegionEndS);
    void modelChanged(zan::qml::Arrangement* model);
    void editorChanged(zan::qml::Editor* editor);
    void fontPathChanged(QUrl fontPath);
    void boldFontPathChanged(QUrl boldFontPath);
    void fontPixelSizeChanged(double fontPixelSize);
    void gridPixelSizeChanged(double gridPixelSize);
    void groupColorsChanged(QVariantList groupColors);
    void allGroupNumbersChanged(QStringList allGroupNumbers);
    void selectedGroupNumbersChanged(QStringList selectedGroupNumbers);
    void themeNameChanged(QString themeName);
    void timeSelectionColorChanged(QColor timeSelectionColor);
    void regionBgColorChanged(QColor regionBgColor);
    void regionHighlightColorChanged(QColor regionHighlightColor);
    void regionRecordColorChanged(QColor regionRecordColor);
    void regionSelectedColorChanged(QColor regionSelectedColor);
    void regionWaveformColorChanged(QColor regionWaveformColor);
    void regionProbabilityColorChanged(QColor regionProbabilityColor);
    void regionGainColorChanged(QColor regionGainColor);
    void regionMarkerColorChanged(QColor regionMarkerColor);
    void regionSnapColorChanged(QColor regionSnapColor);
    void selectedAreaChanged(QRectF selectedArea);
    void showBeatLineMarkerChanged(bool showBeatLineMarker);
    void isMousePressedChanged(bool isMousePressed);
    void pressInteractionTypeChanged(QString pressInteractionType);
    void canSplitChanged(bool canSplit);
    void mousePositionChanged(double x, double y);
    void updated();
    void regionGroupClicked(double x, double y, int trackIndex);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;

  private:
    void bind_model();
    void bind_editor();
    void load_dots_image();
    void on_selection();
    void on_view();
    // Input is read only once both objects are bound and a row has height.
    bool input_ready() const;
    interaction_state classify(mouse_state const& m, model::gesture_id gesture) const;
    void publish_hovered_pick();
    void update_cursor();
    void update_selected_area();
    std::optional<model::edit_action> split_now() const;
    void update_can_split();
    void on_hover_move(QHoverEvent* event);
    void on_press(QMouseEvent* event);
    void on_move(QMouseEvent* event);
    void on_release(QMouseEvent* event);
    void on_modifiers(QKeyEvent* event);
    void answer_press();
    void reset_press();
    void request_repaint();
    template<typename V, typename... Args>
    void set_value(V& member,
                   std::type_identity_t<V> v,
                   void (TimelineLaneArea::*changed)(Args...));

    flux::state<model::timeline_pick, flux::automatic_tag> hovered_pick;
    flux::reader<QString> hovered_file_name_;
    flux::reader<int> hovered_track_index_;
    flux::reader<double> hovered_start_s_;
    flux::reader<double> hovered_end_s_;
    QPointer<Arrangement> model_;
    QPointer<Editor> editor_;
    QUrl font_path_;
    QUrl bold_font_path_;
    double font_pixel_size_ = 0.0;
    double grid_pixel_size_ = 0.0;
    QVariantList group_colors_;
    QStringList all_group_numbers_;
    QStringList selected_group_numbers_;
    QString theme_name_ = QStringLiteral("dark");
    QColor time_selection_color_;
    QColor region_bg_color_;
    QColor region_highlight_color_;
    QColor region_record_color_;
    QColor region_selected_color_;
    QColor region_waveform_color_;
    QColor region_probability_color_;
    QColor region_gain_color_;
    QColor region_marker_color_;
    QColor region_snap_color_;
    QRectF selected_area_{ 0.0, 0.0, 0.0, 0.0 };
    bool show_beat_line_marker_ = false;
    bool is_mouse_pressed_ = false;
    QString press_interaction_type_;
    bool can_split_ = false;
    std::unordered_map<model::track_id, std::unordered_set<QQuickItem*>> lanes;
    context_t context;
    flux::reader<model::arrangement> arrangement_;
    flux::reader<audio_files_t> audio_files_;
    flux::reader<model::audio_cache> audio_cache_;
    flux::reader<model::editor> editor_value_;
    flux::reader<model::timeline_state> timeline_state_;
    flux::reader<model::timeline_choices> timeline_choices_;
    flux::reader<persist::flex_vector<model::track_id>> track_order_;
    flux::reader<bool> choices_current_;
    flux::reader<std::uint64_t> waveform_version_;
    flux::reader<model::view_state> view_state_;
    flux::reader<model::selection> selection_;
    util::random_engine gesture_random;
    interaction_state hover_state_;
    interaction_state press_state_;
    interaction_state group_click_state_;
    interaction_state current_state_;
    bool press_pending_ = false;
    // Presses so far: only the latest one's answer counts.
    std::uint64_t press_count_ = 0;
    // A deferred press that may prove a group-badge click once the store has
    // applied the press. The release does not clear it: a click whose press
    // and release both arrive before the store applies the press still opens
    // the group menu.
    interaction_state deferred_press_;
    bool group_click_pending_ = false;
    paint::image dots_image_;
    paint::image_pattern dots_pattern_;
};

} // namespace zan::qml
