#pragma once

#include "lib/flux/context.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux_qt/bound_property.hpp"
#include "lib/persist/flex_vector.hpp"
#include "lib/persist/table.hpp"
#include "model/app/history.hpp"
#include "model/arrangement/arrangement_action.hpp"
#include "model/arrangement/ids.hpp"
#include "model/arrangement/section.hpp"
#include "model/edit/edit.hpp"
#include "model/editor/selection_action.hpp"
#include "model/timeline/timeline_item.hpp"
#include "model/timeline/timeline_state.hpp"
#include "qml/sections.hpp"

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QModelIndex>
#include <QObject>
#include <QVariant>

namespace zan::qml {

// The section stored under the item's id, its name cut to what a row shows
// (shown_name_chars); a section that is gone reads as an empty one of 16
// beats.
model::section timeline_item_section(persist::table<model::section> const& sections,
                                     model::timeline_item const& item);

// One item of the generated timeline, by its index: it shows whatever item
// is there after each change, and the default item while the timeline is
// shorter. Its section renames the section its item names at the call.
class TimelineItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double startTimeS READ startTimeS NOTIFY startTimeSChanged)
    Q_PROPERTY(double endTimeS READ endTimeS NOTIFY endTimeSChanged)
    Q_PROPERTY(double bpm READ bpm NOTIFY bpmChanged)
    Q_PROPERTY(zan::qml::Section* section READ section CONSTANT)

  public:
    TimelineItem(flux::context<model::arrangement_action> context,
                 flux::reader<model::timeline_item> item,
                 flux::reader<persist::table<model::section>> sections);

    double startTimeS() const { return start_time_s_.get(); }
    double endTimeS() const { return end_time_s_.get(); }
    double bpm() const { return bpm_.get(); }
    Section* section() { return &section_; }

  Q_SIGNALS:
    void startTimeSChanged(double startTimeS);
    void endTimeSChanged(double endTimeS);
    void bpmChanged(double bpm);

  private:
    flux::reader<model::timeline_item> item_;
    Section section_;
    flux::bound_property<double> start_time_s_;
    flux::bound_property<double> end_time_s_;
    flux::bound_property<double> bpm_;
};

// The generated timeline, one row per item, with the edits of the
// arrangement's own section sequence it is generated from. Rows come and go
// at the end only; a changed item shows through its row objects.
class Timeline : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(double durationS READ durationS NOTIFY durationSChanged)
    Q_PROPERTY(
      double durationWithOverhangS READ durationWithOverhangS NOTIFY durationWithOverhangSChanged)

  public:
    using context_t = flux::context<flux::actions<model::gesture_action,
                                                  model::timeline_state_action,
                                                  model::selection_action,
                                                  model::edit_action>>;
    using sections_t = persist::table<model::section>;
    using sequence_t = persist::flex_vector<model::section_id>;

    static constexpr int item_role = Qt::UserRole + 1;

    // `sequence` is the arrangement's own section sequence, which the edits
    // address.
    Timeline(context_t context,
             flux::reader<model::timeline_state> timeline_state,
             flux::reader<sections_t> sections,
             flux::reader<sequence_t> sequence,
             QObject* parent = nullptr);
    ~Timeline() override;

    int rowCount(QModelIndex const& parent = {}) const override;
    QVariant data(QModelIndex const& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return count_.get(); }
    double durationS() const { return duration_s_.get(); }
    double durationWithOverhangS() const { return duration_with_overhang_s_.get(); }

    // A new row object owned by the script side; any index, see TimelineItem.
    Q_INVOKABLE zan::qml::TimelineItem* item(int index);
    Q_INVOKABLE void select(int index);
    Q_INVOKABLE void remove(int index);
    // `to` counts in the sequence before the move.
    Q_INVOKABLE void move(int from, int to);
    Q_INVOKABLE void clear();
    // The row playing at the time; the row count past the end.
    Q_INVOKABLE int indexAt(double timeS);

    // What the timeline header takes over.
    context_t const& context() const { return context_; }
    flux::reader<model::timeline_state> const& timeline_state() const { return timeline_state_; }
    flux::reader<sections_t> const& sections() const { return sections_; }

  Q_SIGNALS:
    void countChanged(int count);
    void durationSChanged(double durationS);
    void durationWithOverhangSChanged(double durationWithOverhangS);

  private:
    TimelineItem* make_item(int index) const;
    void follow(model::timeline_items const& next);

    context_t context_;
    flux::reader<model::timeline_state> timeline_state_;
    flux::reader<model::timeline_items> items_;
    model::timeline_items rows_;
    flux::reader<sections_t> sections_;
    flux::reader<sequence_t> sequence_;
    flux::bound_property<int> count_;
    flux::bound_property<double> duration_s_;
    flux::bound_property<double> duration_with_overhang_s_;
};

} // namespace zan::qml
