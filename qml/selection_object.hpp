#pragma once

#include "lib/flux/context.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux_qt/bound_property.hpp"
#include "lib/persist/flex_vector.hpp"
#include "lib/persist/set.hpp"
#include "model/arrangement/ids.hpp"
#include "model/editor/selection.hpp"
#include "model/editor/selection_action.hpp"
#include "model/editor/track_set.hpp"
#include "model/timeline/timeline_state.hpp"
#include "qml/const_bool_value.hpp"

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <utility>

namespace zan::qml {

using section_id_set = persist::set<model::section_id>;

// The distinct sections at the timeline positions the selection covers.
section_id_set get_section_ids_from_timeline_items(model::selection const& selection,
                                                   model::timeline_state const& state);

// The editor's selection as the interface reads it: its kind, its time span
// on the generated timeline, what it covers, and the track commands. Every
// value derives from the store. GUI thread only.
class Selection : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isCursor READ isCursor NOTIFY isCursorChanged)
    Q_PROPERTY(bool isTimeSelection READ isTimeSelection NOTIFY isTimeSelectionChanged)
    Q_PROPERTY(bool isRegionSelection READ isRegionSelection NOTIFY isRegionSelectionChanged)
    Q_PROPERTY(bool canRenderSelection READ canRenderSelection NOTIFY canRenderSelectionChanged)
    Q_PROPERTY(double timeStartS READ timeStartS NOTIFY timeStartSChanged)
    Q_PROPERTY(double timeEndS READ timeEndS NOTIFY timeEndSChanged)
    Q_PROPERTY(int sectionCount READ sectionCount NOTIFY sectionCountChanged)
    Q_PROPERTY(int trackCount READ trackCount NOTIFY trackCountChanged)
    Q_PROPERTY(QList<int> trackRanges READ trackRanges NOTIFY trackRangesChanged)

  public:
    using context_t = flux::context<model::selection_action>;
    using track_order_t = persist::flex_vector<model::track_id>;

    Selection(context_t context,
              flux::reader<model::selection> selection,
              flux::reader<model::timeline_state> timeline,
              flux::reader<track_order_t> track_order);
    ~Selection() override;

    bool isCursor() const { return is_cursor_.get(); }
    bool isTimeSelection() const { return is_time_selection_.get(); }
    bool isRegionSelection() const { return is_region_selection_.get(); }
    bool canRenderSelection() const { return can_render_selection_.get(); }
    double timeStartS() const { return time_start_s_.get(); }
    double timeEndS() const { return time_end_s_.get(); }
    int sectionCount() const { return section_count_.get(); }
    int trackCount() const { return track_count_.get(); }
    QList<int> trackRanges() const { return track_ranges_.get(); }

    // A new wrapper, owned by the caller, telling whether the id is selected;
    // null for a malformed id.
    Q_INVOKABLE zan::qml::ConstBoolValue* track(QString id);
    Q_INVOKABLE zan::qml::ConstBoolValue* section(QString id);
    // A position outside the track order is refused: no track there to select.
    Q_INVOKABLE void selectTrack(int index);
    Q_INVOKABLE void selectTrackToggle(int index);
    // The selection reducer ignores a position outside the track order.
    Q_INVOKABLE void selectTrackExtend(int index);
    Q_INVOKABLE void cancel();

    // For the painted views: the tracks and sections the selection covers.
    flux::reader<model::track_set> const& selected_tracks() const { return tracks_; }
    flux::reader<section_id_set> const& selected_sections() const { return sections_; }

  Q_SIGNALS:
    void isCursorChanged(bool isCursor);
    void isTimeSelectionChanged(bool isTimeSelection);
    void isRegionSelectionChanged(bool isRegionSelection);
    void canRenderSelectionChanged(bool canRenderSelection);
    void timeStartSChanged(double timeStartS);
    void timeEndSChanged(double timeEndS);
    void sectionCountChanged(int sectionCount);
    void trackCountChanged(int trackCount);
    void trackRangesChanged(QList<int> trackRanges);
    // Declared for the interface, which emits and connects them itself.
    void timeSelectionChanged(double startS,
                              double endS,
                              bool startChanged,
                              bool endChanged,
                              bool timelineChanged,
                              bool timelineExpanded);
    void trackSelectionChanged(int start, int end, bool startChanged, bool endChanged);

  private:
    std::int64_t checked_track_position(int index) const;

    context_t context_;
    flux::reader<model::selection> selection_;
    flux::reader<model::timeline_state> timeline_;
    flux::reader<track_order_t> track_order_;

    flux::reader<model::track_set> tracks_;
    flux::reader<section_id_set> sections_;
    flux::reader<double> time_start_;
    flux::reader<double> time_end_;
    flux::reader<std::pair<std::int64_t, std::int64_t>> track_range_;

    flux::bound_property<bool> is_cursor_;
    flux::bound_property<bool> is_time_selection_;
    flux::bound_property<bool> is_region_selection_;
    flux::bound_property<bool> can_render_selection_;
    flux::bound_property<double> time_start_s_;
    flux::bound_property<double> time_end_s_;
    flux::bound_property<int> section_count_;
    flux::bound_property<int> track_count_;
    flux::bound_property<QList<int>> track_ranges_;
};

} // namespace zan::qml
