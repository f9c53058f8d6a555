/*
 * Derives what the interface shows of the selection and sends the selection commands. The
 * constructor combines the selection with the timeline and the track order into intermediate
 * readers, and the bound properties are mapped from these or from the sources directly. Commands
 * go the other way, as actions through the context, and show up here once the store's selection
 * changes. The membership wrappers watch the same track and section sets that the counts use, so
 * both agree.
 */
#include "qml/selection_object.hpp"

#include "model/editor/selection_queries.hpp"
#include "qml/boundary.hpp"
#include "qml/lenses_object.hpp"

#include <variant>

namespace zan::qml {

namespace {

// The selection is a variant holding one alternative at a time, so at most one of the flags built
// with this is true.
template<typename Alt>
flux::reader<bool> selection_holds(flux::reader<model::selection> const& selection)
{
    return selection.map([](model::selection const& s) { return std::holds_alternative<Alt>(s); });
}

// A new wrapper telling whether the parsed id is in the set.
template<typename Id, typename Set>
ConstBoolValue* selection_membership(flux::reader<Set> const& set, QString const& text)
{
    // The id is parsed once and copied into the lambda, so the wrapper does not depend on the
    // text. Parsing comes before the allocation, so a malformed id creates no wrapper.
    auto const id = lens_detail::parse_id<Id>(text);
    return new ConstBoolValue{ set.map([id](Set const& s) { return s.count(id) > 0; }) };
}

} // namespace

section_id_set get_section_ids_from_timeline_items(model::selection const& selection,
                                                   model::timeline_state const& state)
{
    // The set drops repeats: with ids A, B, A and positions 0 and 2 selected, the result holds A
    // alone. A position past the end of `ids` is skipped, which keeps the subscript in range.
    // Inserting returns a new set, hence the assignment back.
    section_id_set ids;
    for (auto const index : model::section_selection(selection, state))
        if (index < state.ids.size())
            ids = std::move(ids).insert(state.ids[index]);
    return ids;
}

// Members are initialised in the order the header declares them, so the four sources must stay
// declared ahead of the readers, and the readers ahead of the properties. The parameters have been
// moved from by then, which is why the later initialisers use the members instead.
Selection::Selection(context_t context,
                     flux::reader<model::selection> selection,
                     flux::reader<model::timeline_state> timeline,
                     flux::reader<track_order_t> track_order)
  : context_{ std::move(context) }
  , selection_{ std::move(selection) }
  , timeline_{ std::move(timeline) }
  , track_order_{ std::move(track_order) }
  , tracks_{ selection_.map([](model::selection const& s) { return model::track_selection(s); }) }
  , sections_{ flux::with(selection_, timeline_).map(&get_section_ids_from_timeline_items) }
  , time_start_{ flux::with(timeline_[&model::timeline_state::items], selection_)
                   .map([](model::timeline_items const& items, model::selection const& s) {
                       // The end reader below takes the other half of the same range from the same
                       // inputs, so the two belong together.
                       return model::time_range(items, s).first;
                   }) }
  , time_end_{ flux::with(timeline_[&model::timeline_state::items], selection_)
                 .map([](model::timeline_items const& items, model::selection const& s) {
                     return model::time_range(items, s).second;
                 }) }
  , track_range_{ flux::with(track_order_, selection_)
                    .map([](track_order_t const& order, model::selection const& s) {
                        return model::track_selection_range(order, s);
                    }) }
  , is_cursor_{ "isCursor",
                selection_holds<model::cursor>(selection_),
                this,
                &Selection::isCursorChanged }
  , is_time_selection_{ "isTimeSelection",
                        selection_holds<model::time_selection>(selection_),
                        this,
                        &Selection::isTimeSelectionChanged }
  , is_region_selection_{ "isRegionSelection",
                          selection_holds<model::region_selection>(selection_),
                          this,
                          &Selection::isRegionSelectionChanged }
  , can_render_selection_{ "canRenderSelection",
                           flux::with(timeline_[&model::timeline_state::items], selection_)
                             .map(&model::can_render_selection),
                           this,
                           &Selection::canRenderSelectionChanged }
  , time_start_s_{ "timeStartS", time_start_, this, &Selection::timeStartSChanged }
  , time_end_s_{ "timeEndS", time_end_, this, &Selection::timeEndSChanged }
  , section_count_{ "sectionCount",
                    sections_.map(
                      [](section_id_set const& s) { return static_cast<int>(s.size()); }),
                    this,
                    &Selection::sectionCountChanged }
  , track_count_{ "trackCount",
                  tracks_.map([](model::track_set const& s) { return static_cast<int>(s.size()); }),
                  this,
                  &Selection::trackCountChanged }
  , track_ranges_{
      "trackRanges",
      track_range_.map([](std::pair<std::int64_t, std::int64_t> const& r) {
          // The second position is raised by one while still 64 bits wide, then narrowed: a pair
          // of 2 and 4 becomes the list 2, 5.
          return QList<int>{ static_cast<int>(r.first), static_cast<int>(r.second + 1) };
      }),
      this,
      &Selection::trackRangesChanged
  }
{
}

ConstBoolValue* Selection::track(QString id)
{
    return guarded("track", [&] { return selection_membership<model::track_id>(tracks_, id); });
}

ConstBoolValue* Selection::section(QString id)
{
    return guarded("section",
                   [&] { return selection_membership<model::section_id>(sections_, id); });
}

// Tests against the track order as it stands at the call: with three tracks, 0 to 2 pass and 3 is
// refused. The refusal throws, so call this inside a `guarded` body, where it also stops the
// action from being dispatched.
std::int64_t Selection::checked_track_position(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= track_order_->size())
        refuse_argument("index", index);
    return index;
}

void Selection::selectTrack(int index)
{
    guarded("selectTrack", [&] {
        context_.dispatch(model::select_track_action{ checked_track_position(index) });
    });
}

void Selection::selectTrackToggle(int index)
{
    guarded("selectTrackToggle", [&] {
        context_.dispatch(model::select_track_toggle_action{ checked_track_position(index) });
    });
}

void Selection::selectTrackExtend(int index)
{
    // Sends the index as it came, negative ones included, unlike the two commands above.
    guarded("selectTrackExtend",
            [&] { context_.dispatch(model::select_track_extend_action{ index }); });
}

void Selection::cancel()
{
    guarded("cancel", [&] { context_.dispatch(model::cancel_selection_action{}); });
}

Selection::~Selection() = default;

} // namespace zan::qml
