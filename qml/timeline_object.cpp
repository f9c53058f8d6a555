/*
 * Serves the generated timeline to QML as a flat list and turns calls from QML back into actions.
 * State comes in through readers: the list keeps a snapshot of the items in rows_, which follow
 * replaces while announcing any change of length to the views. Row objects do not read that
 * snapshot; each follows an index in the live items, so a changed item shows without a model
 * signal. Edits do not touch the rows: they are dispatched, and their result comes back through
 * the watched reader.
 */
#include "qml/timeline_object.hpp"

#include "qml/boundary.hpp"
#include "qml/lenses_object.hpp"
#include "qml/list_checks.hpp"
#include "qml/views/painted_name.hpp"

#include "lib/flux/lenses.hpp"
#include "model/timeline/expansion.hpp"
#include "model/timeline/time_pos.hpp"

#include <QJSEngine>
#include <QQmlEngine>

#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <variant>

namespace zan::qml {

// Used as the mapping of a row's section reader, so it runs on the current table and item
// together. The braces below fill model::section by position: a member added or reordered there
// must be matched here.
model::section timeline_item_section(persist::table<model::section> const& sections,
                                     model::timeline_item const& item)
{
    // Each row holds its own copy: the name only as far as a row shows it,
    // not a copy of a name of megabytes per row and change.
    if (auto const* found = sections.find(item.section_id))
        return model::section{
            found->id,       std::string{ painted_bytes(found->name, shown_name_chars) },
            found->duration, found->regions,
            found->bpm,      found->signature
        };
    model::section gone;
    gone.duration = 16.0;
    return gone;
}

namespace {

// Names the section the item shows at the time of each dispatch, so a row
// object renames what it shows now, not what it showed when made.
flux::context<model::section_action> timeline_item_section_context(
  flux::context<model::arrangement_action> context,
  flux::reader<model::timeline_item> item)
{
    // Taken before the return, because the braces are evaluated left to right and the lambda's
    // capture moves context out before the second element is reached.
    auto& loop = context.loop();
    return { [context = std::move(context), item = std::move(item)](model::section_action a) {
                // If the timeline has shrunk below this row's index by now, item reads as the
                // default item and the action carries that item's section_id.
                return context.dispatch(model::arrangement_action{
                  std::in_place_type<model::section_edit>, item.get().section_id, std::move(a) });
            },
             loop };
}

} // namespace

// The initializers after the first read item_, not the parameter, which has been moved from; item_
// must therefore stay the first member declared. The section reader joins the table and the item,
// so it follows both an edit of the section and another item arriving at this index. The Section
// object itself stays the same throughout, which is why its property can be CONSTANT.
TimelineItem::TimelineItem(flux::context<model::arrangement_action> context,
                           flux::reader<model::timeline_item> item,
                           flux::reader<persist::table<model::section>> sections)
  : item_{ std::move(item) }
  , section_{ timeline_item_section_context(std::move(context), item_),
              flux::with(sections, item_).map(timeline_item_section) }
  , start_time_s_{ "startTimeS",
                   item_[&model::timeline_item::start].zoom(from_seconds),
                   this,
                   &TimelineItem::startTimeSChanged }
  , end_time_s_{ "endTimeS",
                 item_[&model::timeline_item::end].zoom(from_seconds),
                 this,
                 &TimelineItem::endTimeSChanged }
  , bpm_{ "bpm", item_[&model::timeline_item::bpm], this, &TimelineItem::bpmChanged }
{
    // A member: the engine must never take it for a script's object.
    QQmlEngine::setObjectOwnership(&section_, QQmlEngine::CppOwnership);
}

// Members are derived from one another in declaration order: timeline_state_, then items_, then
// rows_ and the properties. rows_ starts from the current items, so the first change that follow
// sees is compared with a true row count.
Timeline::Timeline(context_t context,
                   flux::reader<model::timeline_state> timeline_state,
                   flux::reader<sections_t> sections,
                   flux::reader<sequence_t> sequence,
                   QObject* parent)
  : QAbstractListModel{ parent }
  , context_{ std::move(context) }
  , timeline_state_{ std::move(timeline_state) }
  , items_{ timeline_state_[&model::timeline_state::items] }
  , rows_{ items_.get() }
  , sections_{ std::move(sections) }
  , sequence_{ std::move(sequence) }
  , count_{ "count",
            timeline_state_.map(
              [](model::timeline_state const& s) { return static_cast<int>(s.ids.size()); }),
            this,
            &Timeline::countChanged }
  , duration_s_{ "durationS",
                 items_.map(
                   [](model::timeline_items const& v) { return model::timeline_length(v); }),
                 this,
                 &Timeline::durationSChanged }
  , duration_with_overhang_s_{ "durationWithOverhangS",
                               items_.map([](model::timeline_items const& v) {
                                   return model::timeline_length_with_overhangs(v);
                               }),
                               this,
                               &Timeline::durationWithOverhangSChanged }
{
    items_.watch([this](model::timeline_items const& next) { follow(next); });
}

// Compares lengths only, not contents. An item removed from the middle is announced as a removal
// at the end, and the row objects before it show whatever has moved into their index.
void Timeline::follow(model::timeline_items const& next)
{
    auto const m = static_cast<int>(rows_.size());
    auto const n = static_cast<int>(next.size());
    if (n > m) {
        // From 3 items to 5, m is 3 and n - 1 is 4, so rows 3 and 4 are announced. The snapshot
        // has to be replaced between the begin and end calls, since rowCount answers from it and
        // must change exactly there.
        beginInsertRows({}, m, n - 1);
        rows_ = next;
        endInsertRows();
    } else if (n < m) {
        // From 5 items to 3, n is 3 and m - 1 is 4: the last two rows go.
        beginRemoveRows({}, n, m - 1);
        rows_ = next;
        endRemoveRows();
    } else {
        // No signal is needed for the row objects, but the snapshot must still be replaced:
        // indexAt searches the times in it.
        rows_ = next;
    }
}

int Timeline::rowCount(QModelIndex const& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant Timeline::data(QModelIndex const& index, int role) const
{
    return guarded("data", QVariant{}, [&]() -> QVariant {
        if (role != item_role)
            return {};
        // Each request makes a new object without a parent. Handing it to the script engine is
        // what gets it collected; kept on the C++ side, it would leak.
        auto* row = make_item(index.row());
        QJSEngine::setObjectOwnership(row, QJSEngine::JavaScriptOwnership);
        return QVariant::fromValue(row);
    });
}

QHash<int, QByteArray> Timeline::roleNames() const
{
    return { { item_role, "item" } };
}

TimelineItem* Timeline::make_item(int index) const
{
    // The index is not checked: at_or yields the default item wherever the list has no such entry,
    // and the real one once the list grows to it.
    return new TimelineItem{ flux::context<model::arrangement_action>{ context_ },
                             items_.zoom(flux::lenses::at_or(index, model::timeline_item{})),
                             sections_ };
}

TimelineItem* Timeline::item(int index)
{
    return guarded("item", static_cast<TimelineItem*>(nullptr), [&] {
        auto* row = make_item(index);
        QJSEngine::setObjectOwnership(row, QJSEngine::JavaScriptOwnership);
        return row;
    });
}

void Timeline::select(int index)
{
    guarded("select", [&] {
        // A selection addresses the generated rows, so it is checked against them, while move is
        // checked against the sequence. The check also comes before the cast, which would turn a
        // negative index into a huge one.
        check_entry(index, rows_.size());
        context_.dispatch(model::select_timeline_item_action{ static_cast<std::uint64_t>(index) });
    });
}

void Timeline::remove(int index)
{
    // The reducer leaves the sequence as it is for an index outside it.
    guarded("remove", [&] {
        // A negative index needs no check of its own: -1 becomes 18446744073709551615 here, which
        // lies outside the sequence.
        context_.dispatch(model::edit_action{
          model::arrangement_action{ model::timeline_action{ model::remove_timeline_item_action{
            static_cast<std::uint64_t>(static_cast<std::int64_t>(index)) } } } });
    });
}

void Timeline::move(int from, int to)
{
    guarded("move", [&] {
        // Reads the sequence's length at the call, since that list, not rows_, is what the move
        // reorders.
        check_move(from, to, sequence_.get().size());
        context_.dispatch(model::edit_action{
          model::arrangement_action{ model::timeline_action{ model::move_timeline_item_action{
            static_cast<std::uint64_t>(from), static_cast<std::uint64_t>(to) } } } });
    });
}

void Timeline::clear()
{
    guarded("clear", [&] {
        context_.dispatch(model::edit_action{
          model::arrangement_action{ model::timeline_action{ model::clear_timeline_action{} } } });
    });
}

int Timeline::indexAt(double timeS)
{
    return guarded("indexAt", 0, [&] {
        // The distance from the first row turns the iterator found into an index; the end iterator
        // gives the row count.
        return static_cast<int>(
          std::distance(rows_.begin(), model::timeline_item_at(rows_, timeS)));
    });
}

Timeline::~Timeline() = default;

} // namespace zan::qml
