#pragma once

#include "lib/flux/context.hpp"
#include "lib/flux/cursor.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux/state.hpp"
#include "lib/flux/tags.hpp"
#include "lib/flux_qt/bound_property.hpp"
#include "model/app/contexts.hpp"
#include "model/app/status.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/editor/editor.hpp"
#include "model/editor/view_transform.hpp"
#include "qml/clipboard_object.hpp"
#include "qml/grid_object.hpp"
#include "qml/playback_object.hpp"
#include "qml/selection_bpm.hpp"
#include "qml/selection_object.hpp"
#include "qml/selection_signature.hpp"
#include "qml/signature_object.hpp"
#include "qml/snap_object.hpp"
#include "qml/timeline_view.hpp"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantAnimation>

#include <cstdint>

namespace zan::qml {

// The composer's editing state beside the arrangement: the timeline view,
// the grid and snapping, the generated section sequence, the tempo and
// signature of the selected sections, the visible area, and the playback,
// selection and clipboard objects. View writes show at once and reach the
// store as one action each. The em the lanes are measured and painted in
// follows the interface zoom of the settings, as the store's scrolling
// measures rows. The animated values live only here, read only: they glide
// to the stored view on every change of it, and the painted views draw the
// view with them. GUI thread only.
class Editor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList timeline READ timeline NOTIFY timelineChanged)
    Q_PROPERTY(zan::qml::Snap lastSnap READ lastSnap NOTIFY lastSnapChanged)
    Q_PROPERTY(zan::qml::Grid grid READ grid WRITE setGrid NOTIFY gridChanged)
    Q_PROPERTY(double gridB READ gridB NOTIFY gridBChanged)
    Q_PROPERTY(double offsetX READ offsetX WRITE setOffsetX NOTIFY offsetXChanged)
    Q_PROPERTY(double offsetY READ offsetY WRITE setOffsetY NOTIFY offsetYChanged)
    Q_PROPERTY(double pixelsPerS READ pixelsPerS WRITE setPixelsPerS NOTIFY pixelsPerSChanged)
    Q_PROPERTY(
      double trackHeightG READ trackHeightG WRITE setTrackHeightG NOTIFY trackHeightGChanged)
    Q_PROPERTY(
      double waveformZoom READ waveformZoom WRITE setWaveformZoom NOTIFY waveformZoomChanged)
    Q_PROPERTY(
      double viewportWidth READ viewportWidth WRITE setViewportWidth NOTIFY viewportWidthChanged)
    Q_PROPERTY(double viewportHeight READ viewportHeight WRITE setViewportHeight NOTIFY
                 viewportHeightChanged)
    Q_PROPERTY(bool disableKeepSelectionInView READ disableKeepSelectionInView WRITE
                 setDisableKeepSelectionInView NOTIFY disableKeepSelectionInViewChanged)
    Q_PROPERTY(QString follow READ follow WRITE setFollow NOTIFY followChanged)
    Q_PROPERTY(QString editMode READ editMode WRITE setEditMode NOTIFY editModeChanged)
    Q_PROPERTY(bool probabilityMode READ probabilityMode WRITE setProbabilityMode NOTIFY
                 probabilityModeChanged)
    Q_PROPERTY(bool gainMode READ gainMode WRITE setGainMode NOTIFY gainModeChanged)
    Q_PROPERTY(zan::qml::SelectionBpm selectionBpm READ selectionBpm NOTIFY selectionBpmChanged)
    Q_PROPERTY(zan::qml::SelectionSignature selectionSignature READ selectionSignature NOTIFY
                 selectionSignatureChanged)
    Q_PROPERTY(double animatedOffsetX READ animatedOffsetX NOTIFY animatedOffsetXChanged)
    Q_PROPERTY(double animatedOffsetY READ animatedOffsetY NOTIFY animatedOffsetYChanged)
    Q_PROPERTY(double animatedPixelsPerS READ animatedPixelsPerS NOTIFY animatedPixelsPerSChanged)
    Q_PROPERTY(
      double animatedTrackHeightG READ animatedTrackHeightG NOTIFY animatedTrackHeightGChanged)
    Q_PROPERTY(double viewEm READ viewEm NOTIFY viewEmChanged)
    Q_PROPERTY(double viewBottomRoom READ viewBottomRoom WRITE setViewBottomRoom NOTIFY
                 viewBottomRoomChanged)
    Q_PROPERTY(zan::qml::TimelineView shownView READ shownView NOTIFY shownViewChanged)
    Q_PROPERTY(zan::qml::TimelineView storedView READ storedView NOTIFY storedViewChanged)
    Q_PROPERTY(double minPixelsPerS READ minPixelsPerS CONSTANT)
    Q_PROPERTY(double maxPixelsPerS READ maxPixelsPerS CONSTANT)
    Q_PROPERTY(double minTrackHeightG READ minTrackHeightG CONSTANT)
    Q_PROPERTY(double maxTrackHeightG READ maxTrackHeightG CONSTANT)
    Q_PROPERTY(double defaultTrackHeightG READ defaultTrackHeightG CONSTANT)
    Q_PROPERTY(zan::qml::Playback* playback READ playback CONSTANT)
    Q_PROPERTY(zan::qml::Selection* selection READ selection CONSTANT)
    Q_PROPERTY(zan::qml::Clipboard* clipboard READ clipboard CONSTANT)

  public:
    using context_t = model::history_context;

    // The interface shows a track's height in G, half an em; the view
    // stores it in em.
    static constexpr double g_per_em = 2.0;
    static constexpr double min_track_height_g = g_per_em * model::min_track_height_em;
    static constexpr double max_track_height_g = g_per_em * model::max_track_height_em;
    static constexpr double default_track_height_g = 22.0;
    // How long the painted view takes to reach the stored one.
    static constexpr int glide_ms = 120;

    // `interface_zoom` is the settings' zoom.
    Editor(context_t context,
           flux::reader<model::editor> editor,
           flux::reader<model::arrangement> arrangement,
           flux::reader<model::status> status,
           flux::reader<float> interface_zoom);
    ~Editor() override;

    QStringList timeline() const { return timeline_ids_.get(); }
    Snap lastSnap() const { return last_snap_.get(); }
    Grid grid() const { return grid_property_.get(); }
    double gridB() const { return grid_b_.get(); }
    double offsetX() const { return offset_x_.get(); }
    double offsetY() const { return offset_y_.get(); }
    double pixelsPerS() const { return pixels_per_s_.get(); }
    double trackHeightG() const { return track_height_g_.get(); }
    double waveformZoom() const { return waveform_zoom_.get(); }
    double viewportWidth() const { return viewport_width_.get(); }
    double viewportHeight() const { return viewport_height_.get(); }
    bool disableKeepSelectionInView() const { return disable_keep_selection_in_view_.get(); }
    QString follow() const { return follow_.get(); }
    QString editMode() const { return edit_mode_.get(); }
    bool probabilityMode() const { return probability_mode_.get(); }
    bool gainMode() const { return gain_mode_.get(); }
    SelectionBpm selectionBpm() const { return selection_bpm_.get(); }
    SelectionSignature selectionSignature() const { return selection_signature_.get(); }
    double animatedOffsetX() const { return animated_offset_x_.get(); }
    double animatedOffsetY() const { return animated_offset_y_.get(); }
    double animatedPixelsPerS() const { return animated_pixels_per_s_.get(); }
    double animatedTrackHeightG() const { return animated_track_height_g_.get(); }
    double viewEm() const { return view_em_.get(); }
    double viewBottomRoom() const { return view_bottom_room_.get(); }
    TimelineView shownView() const { return shown_view_.get(); }
    TimelineView storedView() const { return stored_view_.get(); }
    double minPixelsPerS() const { return model::min_pixels_per_s; }
    double maxPixelsPerS() const { return model::max_pixels_per_s; }
    double minTrackHeightG() const { return min_track_height_g; }
    double maxTrackHeightG() const { return max_track_height_g; }
    double defaultTrackHeightG() const { return default_track_height_g; }
    Playback* playback() { return &playback_; }
    Selection* selection() { return &selection_object_; }
    Clipboard* clipboard() { return &clipboard_; }

    // The grid is stored as written; the grid invokables make valid ones.
    void setGrid(Grid v) { grid_property_.set(v); }
    // Offsets, zooms and sizes that are not finite numbers are refused, as is
    // a zoom of 0 or below: the views divide by it.
    void setOffsetX(double v) { offset_x_.set(v); }
    void setOffsetY(double v) { offset_y_.set(v); }
    void setPixelsPerS(double v) { pixels_per_s_.set(v); }
    void setTrackHeightG(double v) { track_height_g_.set(v); }
    void setWaveformZoom(double v) { waveform_zoom_.set(v); }
    void setViewportWidth(double v) { viewport_width_.set(v); }
    void setViewportHeight(double v) { viewport_height_.set(v); }
    void setDisableKeepSelectionInView(bool v) { disable_keep_selection_in_view_.set(v); }
    // An unknown name is refused.
    void setFollow(QString v) { follow_.set(v); }
    void setEditMode(QString v) { edit_mode_.set(v); }
    void setProbabilityMode(bool v) { probability_mode_.set(v); }
    void setGainMode(bool v) { gain_mode_.set(v); }
    // The room under the lanes' last row; the viewport's size is the
    // status's. Values that are not finite numbers are refused.
    void setViewBottomRoom(double v) { view_bottom_room_.set(v); }

    // Scrolls the stored view to the content point (x, y), within reach.
    Q_INVOKABLE void scrollTo(double x, double y);
    // Zooms the stored view keeping the time it shows at x (from the lanes'
    // left edge) there.
    Q_INVOKABLE void zoomAbout(double x, double pixelsPerS);
    // A wheel turn at x over the lanes (angles in eighths of a degree):
    // control zooms about the time shown there, shift scrolls sideways.
    Q_INVOKABLE void wheel(double x, double angleX, double angleY, int modifiers);
    // Pages or fits the view along with the playhead, as the follow mode
    // says, while playing.
    Q_INVOKABLE void followPlayhead(double playheadS, bool playing);
    // Where audio dropped at x lands: the time shown there, never before
    // the start, snapped to the grid.
    Q_INVOKABLE double dropTimeS(double x);

    // An empty text stands for no pressed track in the two that allow it.
    Q_INVOKABLE void toggleSoloSelection(QString pressed = {});
    Q_INVOKABLE void toggleMuteSelection(QString pressed);
    Q_INVOKABLE void toggleSoloAll(QString pressed);
    Q_INVOKABLE void toggleMuteAll(QString pressed);
    Q_INVOKABLE void togglePremuteSelection(QString pressed = {});
    Q_INVOKABLE void togglePremuteAll(QString pressed);
    // A track header's switches: `scope` (CoreUtil.trackScope) flips the
    // track alone, or toggles the selection or all tracks with it pressed.
    Q_INVOKABLE void toggleMute(int scope, QString track_id);
    Q_INVOKABLE void toggleSolo(int scope, QString track_id);
    Q_INVOKABLE void togglePremute(int scope, QString track_id);
    // A tempo or signature no section could play by is refused.
    Q_INVOKABLE void changeSelectionBpm(double v);
    Q_INVOKABLE void changeSelectionBpmLock(bool lock);
    Q_INVOKABLE void changeSelectionSignature(int beats_per_bar, int beat_unit);
    Q_INVOKABLE void changeSelectionSignatureLock(bool lock);
    Q_INVOKABLE zan::qml::Grid makeGrid(int div, bool dotted, bool triplet) const;
    Q_INVOKABLE zan::qml::Grid normalizeGrid(zan::qml::Signature s, zan::qml::Grid g) const;
    Q_INVOKABLE zan::qml::Grid increaseGridResolution(zan::qml::Grid g) const;
    Q_INVOKABLE zan::qml::Grid decreaseGridResolution(zan::qml::Grid g) const;
    // The snapped time; a time that is not finite comes back unchanged.
    Q_INVOKABLE double snapS(double time, int track_index, bool update_last_snap);
    Q_INVOKABLE double snapGridS(double time, bool update_last_snap);
    Q_INVOKABLE void clearSnapPoint();
    // `item_position` is a row of the clipboard list, newest first.
    Q_INVOKABLE void pasteAtGesture(QString gesture_id,
                                    int item_position,
                                    int track_index,
                                    double sec);

    // For the painted views.
    flux::reader<model::editor> const& editor_reader() const { return editor_; }
    flux::reader<model::arrangement> const& arrangement_reader() const { return arrangement_; }
    flux::reader<model::selection> const& selection_reader() const { return selection_reader_; }
    flux::reader<model::view_state> const& animated_view() const { return animated_view_; }

  Q_SIGNALS:
    void timelineChanged(QStringList timeline);
    void lastSnapChanged(zan::qml::Snap lastSnap);
    void gridChanged(zan::qml::Grid grid);
    void gridBChanged(double gridB);
    void offsetXChanged(double offsetX);
    void offsetYChanged(double offsetY);
    void pixelsPerSChanged(double pixelsPerS);
    void trackHeightGChanged(double trackHeightG);
    void waveformZoomChanged(double waveformZoom);
    void viewportWidthChanged(double viewportWidth);
    void viewportHeightChanged(double viewportHeight);
    void disableKeepSelectionInViewChanged(bool disableKeepSelectionInView);
    void followChanged(QString follow);
    void editModeChanged(QString editMode);
    void probabilityModeChanged(bool probabilityMode);
    void gainModeChanged(bool gainMode);
    void selectionBpmChanged(zan::qml::SelectionBpm selectionBpm);
    void selectionSignatureChanged(zan::qml::SelectionSignature selectionSignature);
    void animatedOffsetXChanged(double animatedOffsetX);
    void animatedOffsetYChanged(double animatedOffsetY);
    void animatedPixelsPerSChanged(double animatedPixelsPerS);
    void animatedTrackHeightGChanged(double animatedTrackHeightG);
    void viewEmChanged(double viewEm);
    void viewBottomRoomChanged(double viewBottomRoom);
    void shownViewChanged(zan::qml::TimelineView shownView);
    void storedViewChanged(zan::qml::TimelineView storedView);

  private:
    using animated_t = flux::state<double, flux::automatic_tag>;

    void dispatch_snap_point(model::snap_result const& result);
    // Starts the glide from the view shown to `stored`.
    void glide_to(model::view_state const& stored);
    void show_glide(double fraction);
    model::view_transform shown_transform() const;
    model::view_transform stored_transform() const;
    // The writes of the view, the transport's parameters and the status, and
    // the selection object's context (editor_commands.cpp).
    void write_view(model::view_state view);
    void write_params(model::playback_params params);
    template<typename Selection, typename All>
    void toggle_in_scope(model::track_set model::playback_params::*set,
                         int scope,
                         QString const& track);
    static void write_status(context_t const& context, model::status_action action);
    static Selection::context_t selection_context(context_t const& context);

    context_t context_;
    flux::reader<model::editor> editor_;
    flux::reader<model::arrangement> arrangement_;
    flux::cursor<model::view_state> view_;
    flux::cursor<model::grid> grid_;
    flux::reader<model::selection> selection_reader_;
    flux::reader<model::timeline_state> timeline_;
    flux::reader<model::clipboard> clipboard_reader_;
    flux::cursor<model::playback_params> params_;
    Playback playback_;
    Selection selection_object_;
    Clipboard clipboard_;

    flux::bound_property<QStringList> timeline_ids_;
    flux::bound_property<Snap> last_snap_;
    flux::bound_property<Grid> grid_property_;
    flux::bound_property<double> grid_b_;
    flux::bound_property<double> offset_x_;
    flux::bound_property<double> offset_y_;
    flux::bound_property<double> pixels_per_s_;
    flux::bound_property<double> track_height_g_;
    flux::bound_property<double> waveform_zoom_;
    flux::bound_property<double> viewport_width_;
    flux::bound_property<double> viewport_height_;
    flux::bound_property<bool> disable_keep_selection_in_view_;
    flux::bound_property<QString> follow_;
    flux::bound_property<QString> edit_mode_;
    flux::bound_property<bool> probability_mode_;
    flux::bound_property<bool> gain_mode_;
    flux::bound_property<SelectionBpm> selection_bpm_;
    flux::bound_property<SelectionSignature> selection_signature_;

    // Start where the view is; from then on only the glide moves them.
    animated_t offset_x_value_;
    animated_t offset_y_value_;
    animated_t pixels_per_s_value_;
    animated_t track_height_g_value_;
    flux::bound_property<double> animated_offset_x_;
    flux::bound_property<double> animated_offset_y_;
    flux::bound_property<double> animated_pixels_per_s_;
    flux::bound_property<double> animated_track_height_g_;
    flux::reader<model::view_state> animated_view_;

    flux::reader<double> em_;
    animated_t bottom_room_value_;
    flux::bound_property<double> view_em_;
    flux::bound_property<double> view_bottom_room_;
    flux::reader<model::view_port> port_;
    flux::reader<model::view_content> content_;
    flux::bound_property<TimelineView> shown_view_;
    flux::bound_property<TimelineView> stored_view_;

    // The glide runs from `glide_from_` to `glide_to_`, its value the
    // fraction of the way.
    flux::reader<model::view_state> glide_target_;
    QVariantAnimation glide_;
    model::view_state glide_from_;
    model::view_state glide_to_;
    // The timeline item the view last fitted while following by zoom.
    std::int64_t followed_item_ = -1;
};

} // namespace zan::qml
