/*
 * Runs the arrangement commands by name through script, as QML would, and checks what they send,
 * what they do to the document and how they fail. The fixture puts a recording context between the
 * Arrangement object and the store: build() keeps the noted actions back for comparison, while
 * call() lets them through and settles the store. One table pairs commands with expected actions
 * and undo texts, a second pairs bad arguments with log lines, and the other tests follow
 * gestures, channel slots, added audio and callbacks into the store. The constructor waits for the
 * audio to load before a test starts.
 */
#include "qml/arrangement_object.hpp"
#include "qml/commands.hpp"
#include "qml/history_object.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/qml/arrangement_fixture.hpp"

#include <QJSEngine>
#include <QMetaMethod>
#include <QQmlEngine>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace zan::qml {
namespace {

namespace cmd = zan::qml::commands;

// Tells a std::variant from other types so that command_test_find can choose between visiting and
// looking inside; the primary template answers false and the specialization below matches any list
// of alternatives.
template<typename T>
struct command_test_is_variant : std::false_type
{
};
template<typename... Ts>
struct command_test_is_variant<std::variant<Ts...>> : std::true_type
{
};
// The same test for std::pair, of which the search follows the second half.
template<typename T>
struct command_test_is_pair : std::false_type
{
};
template<typename A, typename B>
struct command_test_is_pair<std::pair<A, B>> : std::true_type
{
};

// What one command dispatched, in order.
using command_sent = std::variant<model::edit_action, model::gesture_action>;
using command_output = std::vector<command_sent>;

// The first T inside the action, null when there is none.
template<typename T, typename U>
T const* command_test_find(U const& x)
{
    // The branch is chosen at compile time from the static type; just the alternative held by a
    // variant is found at run time. For a gesture around a duplicate_action the search goes into
    // the edit, then through each wrapping variant or action member, and ends at the
    // duplicate_action. The pointer goes into the argument, so the argument must outlive it.
    if constexpr (std::is_same_v<T, U>) {
        return &x;
    } else if constexpr (command_test_is_variant<U>::value) {
        // Whichever alternative is held, the result type is T const*, as std::visit requires one
        // return type for all of them.
        return std::visit([](auto const& a) { return command_test_find<T>(a); }, x);
    } else if constexpr (command_test_is_pair<U>::value) {
        return command_test_find<T>(x.second);
    } else if constexpr (std::is_same_v<U, model::gesture_action>) {
        return command_test_find<T>(x.edit);
    } else if constexpr (requires { x.action; }) {
        // Comes after the gesture_action case, which keeps its edit under another name; a type
        // that fits no case falls through to null.
        return command_test_find<T>(x.action);
    } else {
        return nullptr;
    }
}

// Defined before its text below, which is built from it: within one file, such globals are
// initialized in order of definition. Script gets the text and the expected actions hold the id,
// so a match also proves that the command parsed it.
model::gesture_id const command_test_gesture_id{ util::uuid{ { 0xa1u, 0xa2u } } };
QString const command_test_gesture = QString::fromStdString(command_test_gesture_id.to_string());

// The arrangement object's invokables, each overload by the number of values
// it takes (a script callback is not one), as "name/count".
std::vector<std::string> command_test_invokables()
{
    std::vector<std::string> out;
    auto const* mo = &Arrangement::staticMetaObject;
    // Starting at methodOffset() leaves out what QObject itself declares, and the type check
    // leaves out signals and slots.
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
        auto const m = mo->method(i);
        if (m.methodType() != QMetaMethod::Method)
            continue;
        int values = 0;
        // Callbacks count zero, so a form with a callback and one without give the same entry:
        // (QString, int, QJSValue) and (QString, int) both end in "/2".
        for (int p = 0; p < m.parameterCount(); ++p)
            values += m.parameterMetaType(p) == QMetaType::fromType<QJSValue>() ? 0 : 1;
        out.push_back(m.name().toStdString() + "/" + std::to_string(values));
    }
    return out;
}

// The commands run as the interface runs them: by name, through the
// arrangement object's invokables from script, the object's context noting
// what each sends and passing it on to the store only when the test says.
class qml_commands : public test::arrangement_store
{
  protected:
    using context_t = flux::context<flux::actions<model::edit_action, model::gesture_action>>;

    qml_commands()
    {
        auto doc = model::test::composer_document(3, 2, 1);
        // Two sound files on disk, each registered in the document under a fixed id. audio[k],
        // files[k] and the id made with k + 1 belong together, which audio_text() and file_url()
        // rely on.
        for (int k = 0; k < 2; ++k) {
            auto const path = (work() / ("tone" + std::to_string(k) + ".wav")).string();
            zan::test::write_sound(path,
                                   zan::test::tone(4800, 1, 48000, 440.0),
                                   1,
                                   48000,
                                   SF_FORMAT_WAV | SF_FORMAT_FLOAT);
            auto const id =
              model::audio_file_id{ util::uuid{ { 0xa0d10u, std::uint64_t(k + 1) } } };
            doc.arrangement.audio_files = doc.arrangement.audio_files.set(
              id, model::audio_file_path{ model::local_file_path{ path } });
            doc.arrangement.audio_file_order = doc.arrangement.audio_file_order.push_back(id);
            audio.push_back(id);
            files.push_back(path);
        }
        store().dispatch(model::test::composer_loaded(doc, (work() / "song.zan").string()));
        // The sounds need not be ready when the dispatch returns, so this settles and sleeps in
        // turn until both are in the cache. The 2000 rounds bound the wait, at one millisecond of
        // sleep each, after which the check below fails instead of the test hanging.
        for (int i = 0; i < 2000 && loaded() < 2; ++i) {
            settle();
            std::this_thread::sleep_for(std::chrono::milliseconds{ 1 });
        }
        // EXPECT, because gtest's ASSERT macros return from the function and cannot be used in a
        // constructor. The test body still runs after a failure here.
        EXPECT_EQ(loaded(), 2);
        auto const a = arrangement();
        track0 = QString::fromStdString(a.track_order[0].to_string());
        section0 = QString::fromStdString(a.section_order[0].to_string());

        Arrangement::context_t wide{ store().get_context() };
        // Takes the place of the store's own context and keeps its loop. Edit and gesture actions
        // are noted, other kinds pass straight on; with forwarding off an edit or gesture gets an
        // empty future and the store hears nothing of it. The lambda holds this, so the object
        // made from it must not outlive the fixture.
        Arrangement::context_t noting{ [this, wide](auto action) {
                                          using A = decltype(action);
                                          if constexpr (std::is_same_v<A, model::edit_action> ||
                                                        std::is_same_v<A, model::gesture_action>) {
                                              // A copy, since the action itself may still be moved
                                              // into the store below.
                                              noted.emplace_back(action);
                                              if (!forwarding)
                                                  return flux::future{};
                                          }
                                          return wide.dispatch(std::move(action));
                                      },
                                       wide.loop() };
        object = make_arrangement({}, std::move(noting));
        // Without this the engine would take a parentless object passed to newQObject() for its
        // own and could collect it, and the unique_ptr would delete it a second time.
        QQmlEngine::setObjectOwnership(object.get(), QQmlEngine::CppOwnership);
        target = qml.engine.newQObject(object.get());
    }
    ~qml_commands() override
    {
        // The script handle is dropped before the object it points to, and both while the engine
        // in the base class still exists.
        target = QJSValue{};
        object.reset();
    }

    int loaded()
    {
        int n = 0;
        for (auto const& id : audio)
            n += model::find_audio(app().audio_cache, id) ? 1 : 0;
        return n;
    }
    model::arrangement arrangement() { return model::current_arrangement(app()); }
    model::history const& stored() { return app().history; }
    std::size_t region_count()
    {
        std::size_t n = 0;
        // arrangement() returns by value, and binding its member directly in the loop keeps that
        // temporary alive until the loop ends. The lanes are walked section by section, so a
        // region is counted once however often its section is placed on the timeline.
        for (auto const& s : arrangement().sections)
            for (auto const& [track, lane] : s.regions)
                n += lane.size();
        return n;
    }
    QString audio_text(int k) const { return QString::fromStdString(audio[k].to_string()); }
    QString file_url(int k) const
    {
        return QUrl::fromLocalFile(QString::fromStdString(files[k])).toString();
    }
    // Calls the invokable `name` that takes as many values as `args`, from
    // script, with `cb` where it takes a callback.
    void invoke(std::string_view name, QVariantList const& args, QJSValue const& cb)
    {
        // Picks the overload by its number of values, then builds the argument list in the order
        // the method declares it, with the callback slotted in where a QJSValue stands. The call
        // itself goes through the script property, so conversion and overload choice happen in the
        // engine as they do for QML.
        auto const* mo = &Arrangement::staticMetaObject;
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
            auto const m = mo->method(i);
            if (m.methodType() != QMetaMethod::Method || m.name().toStdString() != name)
                continue;
            QJSValueList script_args;
            // Counts the values the method wants, and keeps counting past the end of args. For one
            // value and a method taking two, it ends at 2, the method is passed over at the
            // comparison below and the loop goes on to the next overload; with two values and a
            // method taking one, it ends at 1 and is passed over too.
            qsizetype next = 0;
            for (int p = 0; p < m.parameterCount(); ++p) {
                if (m.parameterMetaType(p) == QMetaType::fromType<QJSValue>())
                    script_args.push_back(cb);
                else if (next < args.size())
                    script_args.push_back(qml.engine.toScriptValue(args[next++]));
                else
                    ++next;
            }
            if (next != args.size())
                continue;
            auto const result =
              target.property(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())))
                .callWithInstance(target, script_args);
            // A script error comes back as a value, so it is turned into an exception; otherwise a
            // call that could not be made would look like a command that sent nothing.
            if (result.isError())
                throw std::logic_error{ result.toString().toStdString() };
            return;
        }
        // A misspelt name or wrong count in a table row ends the test here instead of passing
        // unnoticed.
        throw std::logic_error{ "no invokable " + std::string{ name } + " taking " +
                                std::to_string(args.size()) + " values" };
    }
    // What the command sends, kept from the store.
    command_output build(std::string_view name, QVariantList const& args)
    {
        // Old notes go first, so the result holds this one command's actions. With forwarding off
        // its edits do not reach the document, which lets table rows stand in any order and be
        // described against the same arrangement. Forwarding is on again afterwards for call().
        noted.clear();
        forwarding = false;
        invoke(name, args, QJSValue{});
        forwarding = true;
        return noted;
    }
    // Runs the command, each call ten seconds after the last so that plain
    // edits never merge.
    void call(std::string_view name, QVariantList const& args, QJSValue cb = {})
    {
        // The clock moves before the command is sent, so the step runs at the new time. Gesture
        // steps are ten seconds apart as well and still join, because they go by their id.
        seconds += 10;
        set_time(seconds);
        invoke(name, args, cb);
        settle();
    }
    void select_first_item_on_first_track()
    {
        // Goes to the store directly, past the noting context, so noted keeps what it held.
        store().dispatch(model::history_action{
          model::editor_action{ model::selection_action{ model::select_track_action{ 0 } } } });
        store().dispatch(model::history_action{ model::editor_action{
          model::selection_action{ model::select_timeline_item_action{ 0 } } } });
        settle();
    }
    // Takes warnings and worse, so a test that compares with one line also proves that no other
    // complaint was logged. Information lines are left out.
    std::vector<std::string> errors_and_warnings() const
    {
        std::vector<std::string> out;
        for (auto const& e : logs.entries())
            if (e.level >= spdlog::level::warn)
                out.push_back(e.text);
        return out;
    }

    // The store's context itself, for calling run_gesture_command() without the object; what goes
    // through it is not noted.
    context_t context{ store().get_context() };
    command_output noted;
    bool forwarding = true;
    std::unique_ptr<Arrangement> object;
    QJSValue target;
    std::vector<model::audio_file_id> audio;
    std::vector<std::string> files;
    QString track0;
    QString section0;
    // Test clock in seconds; call() moves it on by ten, and a test that bypasses call() has to do
    // so itself.
    double seconds = 0;
};

TEST_F(qml_commands, every_command_dispatches_its_actions_with_their_undo_texts)
{
    using namespace model;
    auto const g = command_test_gesture;
    auto const a = arrangement();
    auto const t0 = a.track_order[0];
    auto const s0 = a.section_order[0];
    // The two shapes most expected results take: a plain edit, or one wrapped in a gesture with
    // the shared id and mode 0.
    auto const edit = [](edit_action e) { return command_output{ command_sent{ std::move(e) } }; };
    auto const step = [](edit_action e) {
        return command_output{ command_sent{ gesture_action{ command_test_gesture_id, e, 0 } } };
    };
    auto const on_track = [&](track_action t) -> edit_action {
        return arrangement_action{ track_edit{ t0, std::move(t) } };
    };
    // The first argument is the track whose control was used. Commands without a track argument
    // expect the nil id, written {}.
    auto const on_selection = [](track_id pressed, track_action t) -> edit_action {
        return edit_tracks_action{ change_selected_tracks_action{ pressed, std::move(t) } };
    };
    auto const on_all = [](track_id pressed, track_action t) -> edit_action {
        return edit_tracks_action{ change_all_tracks_action{ pressed, std::move(t) } };
    };
    // Slot first, then channel: (1, 5) puts channel 5 into slot 1.
    auto const outputs = [](std::uint64_t slot, int channel) -> track_action {
        return change_audio_outputs_action{ channel_changes{ channel_change{ slot, channel } } };
    };
    auto const inputs = [](std::uint64_t slot, int channel) -> track_action {
        return change_audio_inputs_action{ channel_changes{ channel_change{ slot, channel } } };
    };
    auto const local = [&](int k) { return audio_file_path{ local_file_path{ files[k] } }; };
    struct expect
    {
        const char* name;
        QVariantList args;
        command_output sent;
        const char* undo; // null where the text depends on the document
    };
    // Worked values in the rows: a master gain of 0.5 reads -6.02 dB, from 20 * log10(0.5).
    // multiDuplicateGesture counts the original, so 3 becomes duplicate_action{ 2 }, while plain
    // duplicate sends 1. For slideRegionAudio the first number is the direction, 0 left and 1
    // right, and the second the unit, 0 region duration and 1 grid length. Scopes are 0 for the
    // track, 1 for the selection and 2 for all tracks. A new invokable needs a row here, or the
    // check after the loop fails.
    std::vector<expect> const rows{
        { "changeBpm",
          { 133.5 },
          edit(arrangement_action{ change_bpm_action{ 133.5, {} } }),
          "Change bpm to: 133.50 bpm" },
        { "changeSignature",
          { 3, 8 },
          edit(arrangement_action{ change_signature_action{ signature{ 3, 8 }, {} } }),
          "Change time signature to: 3/8" },
        { "changeMasterGain",
          { 0.5 },
          edit(arrangement_action{ change_master_gain_action{ 0.5f } }),
          "Change master gain to: -6.02 dB" },
        { "changeMasterPanning",
          { -0.25 },
          edit(arrangement_action{ change_master_panning_action{ -0.25f } }),
          "Change master panning to: -0.25" },
        { "changeArtistName",
          { "Ann" },
          edit(arrangement_action{ change_artist_name_action{ "Ann" } }),
          "Change artist name during export to: Ann" },
        { "changeTrackTitle",
          { "" },
          edit(arrangement_action{ change_track_title_action{ "" } }),
          "Change track title during export to: " },
        { "addRegionsGesture",
          { g, QStringList{ audio_text(1), audio_text(0) }, 1, 2.5 },
          step(edit_regions_action{
            add_regions_action{ audio_ids{ audio[1], audio[0] }, 1, 2.5, 0.0, 0.0 } }),
          nullptr },
        { "addRegionsRowGesture",
          { g, QStringList{ audio_text(0) }, -1, 0.5 },
          step(edit_regions_action{ add_regions_row_action{ audio_ids{ audio[0] }, -1, 0.5 } }),
          nullptr },
        { "addRegionsAudioGesture",
          { g, QVariantList{ file_url(1) }, 2, 1.5 },
          step(edit_regions_action{ add_regions_audio_action{ audio_paths{ local(1) }, 2, 1.5 } }),
          nullptr },
        { "addRegionsAudioRowGesture",
          { g, QVariantList{ file_url(0), file_url(1) }, 0, 3.0 },
          step(edit_regions_action{
            add_regions_audio_row_action{ audio_paths{ local(0), local(1) }, 0, 3.0 } }),
          nullptr },
        { "deleteSelection",
          {},
          edit(edit_selection_action{ delete_selection_action{} }),
          "Delete or split selection" },
        { "moveTrackSelection",
          { 2 },
          edit(edit_selection_action{ move_track_selection_action{ 2 } }),
          "Move track selection to position 2" },
        { "copy", {}, edit(edit_clipboard_action{ copy_action{} }), "Copy current selection" },
        { "cut", {}, edit(edit_clipboard_action{ cut_action{} }), "Cut timeline selection" },
        { "paste", {}, edit(edit_clipboard_action{ paste_action{} }), "Paste clipboard item" },
        { "duplicate", {}, edit(edit_clipboard_action{ duplicate_action{ 1 } }), "Duplicate" },
        { "multiDuplicateGesture",
          { g, 3 },
          step(edit_clipboard_action{ duplicate_action{ 2 } }),
          "Duplicate" },
        { "duplicateToFillSectionGesture",
          { g },
          step(edit_clipboard_action{ duplicate_to_fill_section_action{} }),
          nullptr },
        { "duplicateToFillTimelineGesture",
          { g, true },
          step(edit_clipboard_action{ duplicate_to_fill_timeline_action{ true } }),
          nullptr },
        { "duplicateToFillTimelineGesture",
          { g },
          step(edit_clipboard_action{ duplicate_to_fill_timeline_action{ false } }),
          nullptr },
        { "pasteGesture",
          { g, 0, 1.5 },
          step(edit_clipboard_action{ paste_at_action{ 0, 1.5, {} } }),
          nullptr },
        { "deleteSelectedTracks",
          {},
          edit(edit_tracks_action{ delete_selected_tracks_action{} }),
          "Delete selected tracks" },
        { "duplicateSelectedTracks",
          {},
          edit(edit_tracks_action{ duplicate_selected_tracks_action{} }),
          "Duplicate selected tracks" },
        { "deleteSelectedSections",
          {},
          edit(edit_selected_sections_action{ delete_selected_sections_action{} }),
          "Delete selected sections" },
        { "removeSelectedSections",
          {},
          edit(edit_selected_sections_action{ remove_selected_sections_action{} }),
          "Remove selected sections from timeline" },
        { "duplicateSections",
          { true },
          edit(edit_selected_sections_action{ duplicate_selected_sections_action{ true } }),
          "Duplicate selected sections" },
        { "splitSection",
          {},
          edit(edit_sections_action{ split_section_action{} }),
          "Split section" },
        { "joinSections",
          {},
          edit(edit_sections_action{ join_sections_action{} }),
          "Join sections" },
        { "addSection",
          { false },
          edit(edit_sections_action{ add_new_section_action{ false } }),
          "Add section" },
        { "reorderSections",
          { 0, 1 },
          edit(edit_sections_action{ reorder_sections_action{ 0, 1 } }),
          "Reorder sections" },
        { "createSectionFromSelection",
          {},
          edit(edit_sections_action{ create_section_from_selection_action{} }),
          "Create section from selection" },
        { "fitSectionsToContents",
          {},
          edit(edit_sections_action{ fit_sections_to_contents_action{} }),
          "Fit section to contents" },
        { "splitRegionsBySections",
          {},
          edit(edit_timeline_action{ split_selected_regions_by_sections_action{} }),
          "Split selected regions by sections" },
        { "splitRegionsByOnsetsGesture",
          { g, 0.3 },
          step(edit_regions_action{ split_regions_by_onsets{ 0.3 } }),
          nullptr },
        { "toggleRegionMuteSelection",
          {},
          edit(edit_regions_action{ toggle_region_mute_selection_action{} }),
          "Toggle mute for regions in selection" },
        { "connectCurrentTimeline",
          {},
          edit(edit_timeline_action{ connect_current_timeline_action{} }),
          "Connect current timeline" },
        { "connectSelection",
          {},
          edit(edit_selection_action{ connect_selection_action{} }),
          "Connect selection to current form" },
        { "trimRegionStartToSelection",
          {},
          edit(edit_regions_action{ trim_region_start_to_selection{} }),
          "Trim region start to selection" },
        { "trimRegionEndToSelection",
          {},
          edit(edit_regions_action{ trim_region_end_to_selection{} }),
          "Trim region end to selection" },
        { "trimRegionToSelection",
          {},
          edit(edit_regions_action{ trim_region_to_selection{} }),
          "Trim region to selection" },
        { "groupSelection",
          {},
          edit(edit_regions_action{ group_selection_action{} }),
          "Group selection" },
        { "regroupSelection",
          {},
          edit(edit_regions_action{ regroup_selection_action{} }),
          "Regroup selection" },
        { "slideRegionAudio",
          { 0, 1 },
          edit(edit_regions_action{
            slide_region_audio_action{ slide_direction::left, slide_unit::grid_length } }),
          "Slide region audio left by grid length" },
        { "slideRegionAudio",
          { 1, 0 },
          edit(edit_regions_action{
            slide_region_audio_action{ slide_direction::right, slide_unit::region_duration } }),
          "Slide region audio right by region duration" },
        { "selectAllRegionsOnCurrentTrack",
          {},
          edit(edit_selection_action{ select_all_regions_on_current_track{} }),
          "Select all regions on current track" },
        { "selectAllRegionsOnCurrentTrackFromCurrentTimeline",
          {},
          edit(edit_selection_action{
            select_all_regions_on_current_track_from_current_timeline_action{} }),
          "Select all regions on current track from current timeline" },
        { "selectAllRegionsInCurrentSection",
          {},
          edit(edit_selection_action{ select_all_regions_in_current_section{} }),
          "Select all regions in current section" },
        { "selectAllRegionsOnCurrentTimeline",
          {},
          edit(edit_selection_action{ select_all_regions_on_current_timeline{} }),
          "Select all regions on current timeline" },
        { "selectToTimelineStart",
          {},
          edit(edit_selection_action{ select_to_timeline_start_action{} }),
          "Select to timeline start" },
        { "selectToTimelineEnd",
          {},
          edit(edit_selection_action{ select_to_timeline_end_action{} }),
          "Select to timeline end" },
        { "selectionMoveUp",
          {},
          edit(edit_selection_action{ selection_move_up_action{ false } }),
          "Selection move up" },
        { "selectionExtendUp",
          {},
          edit(edit_selection_action{ selection_move_up_action{ true } }),
          "Selection move up" },
        { "selectionMoveDown",
          {},
          edit(edit_selection_action{ selection_move_down_action{ false } }),
          "Selection move down" },
        { "selectionExtendDown",
          {},
          edit(edit_selection_action{ selection_move_down_action{ true } }),
          "Selection move down" },
        { "selectionMovePrevious",
          {},
          edit(edit_selection_action{ selection_move_previous_action{ false } }),
          "Selection move previous" },
        { "selectionExtendPrevious",
          {},
          edit(edit_selection_action{ selection_move_previous_action{ true } }),
          "Selection move previous" },
        { "selectionMoveNext",
          {},
          edit(edit_selection_action{ selection_move_next_action{ false } }),
          "Selection move next" },
        { "selectionExtendNext",
          {},
          edit(edit_selection_action{ selection_move_next_action{ true } }),
          "Selection move next" },
        { "addAndSelect",
          { 0, section0 },
          edit(edit_timeline_action{ add_and_select_timeline_item_action{ 0, s0 } }),
          "Add and select section in timeline" },
        { "replaceAndSelect",
          { 1, section0 },
          edit(edit_timeline_action{ replace_and_select_timeline_item_action{ 1, s0 } }),
          "Replace and select section in timeline" },
        { "changeGainTrack",
          { g, track0, 1.0 },
          step(on_track(change_gain_slider_action{ 1.0 })),
          "Change track '0' gain to: 0.00 dB" },
        { "changeGainSelection",
          { g, track0, 0.5 },
          step(on_selection(t0, change_gain_slider_action{ 0.5 })),
          "Change track gain for track selection" },
        { "changeGainAll",
          { g, track0, 0.5 },
          step(on_all(t0, change_gain_slider_action{ 0.5 })),
          "Change track gain for all tracks" },
        { "changePanningTrack",
          { g, track0, 0.25 },
          step(on_track(change_panning_action{ 0.25f })),
          "Change track '0' panning to 0.25" },
        { "changePanningSelection",
          { g, track0, 0.25 },
          step(on_selection(t0, change_panning_action{ 0.25f })),
          "Change panning for track selection" },
        { "changePanningAll",
          { g, track0, 0.25 },
          step(on_all(t0, change_panning_action{ 0.25f })),
          "Change panning for all tracks" },
        { "changeAudioOutputSelection",
          { 1, 5 },
          edit(on_selection({}, outputs(1, 5))),
          "Change track audio outputs for track selection" },
        { "changeAudioOutputAll",
          { 1, 5 },
          edit(on_all({}, outputs(1, 5))),
          "Change track audio outputs for all tracks" },
        { "changeAudioInputSelection",
          { 1, 5 },
          edit(on_selection({}, inputs(1, 5))),
          "Change track audio inputs for track selection" },
        { "changeAudioInputAll",
          { 1, 5 },
          edit(on_all({}, inputs(1, 5))),
          "Change track audio inputs for all tracks" },
        // Outputs first, then inputs, back to the defaults.
        { "clearIOSelection",
          {},
          { on_selection({}, change_audio_outputs_action{}),
            on_selection({}, change_audio_inputs_action{}) },
          nullptr },
        { "clearIOAll",
          {},
          { on_all({}, change_audio_outputs_action{}), on_all({}, change_audio_inputs_action{}) },
          nullptr },
        // A header's controls: the scope picks the track's, the selection's
        // or all tracks' command.
        { "changeGain",
          { 0, g, track0, 1.0 },
          step(on_track(change_gain_slider_action{ 1.0 })),
          "Change track '0' gain to: 0.00 dB" },
        { "changeGain",
          { 1, g, track0, 0.5 },
          step(on_selection(t0, change_gain_slider_action{ 0.5 })),
          "Change track gain for track selection" },
        { "changeGain",
          { 2, g, track0, 0.5 },
          step(on_all(t0, change_gain_slider_action{ 0.5 })),
          "Change track gain for all tracks" },
        { "changePanning",
          { 0, g, track0, 0.25 },
          step(on_track(change_panning_action{ 0.25f })),
          "Change track '0' panning to 0.25" },
        { "changePanning",
          { 1, g, track0, 0.25 },
          step(on_selection(t0, change_panning_action{ 0.25f })),
          "Change panning for track selection" },
        { "changePanning",
          { 2, g, track0, 0.25 },
          step(on_all(t0, change_panning_action{ 0.25f })),
          "Change panning for all tracks" },
        { "changeAudioOutput", { 0, track0, 1, 5 }, edit(on_track(outputs(1, 5))), nullptr },
        { "changeAudioOutput",
          { 1, track0, 1, 5 },
          edit(on_selection({}, outputs(1, 5))),
          "Change track audio outputs for track selection" },
        { "changeAudioOutput",
          { 2, track0, 1, 5 },
          edit(on_all({}, outputs(1, 5))),
          "Change track audio outputs for all tracks" },
        { "changeAudioInput", { 0, track0, 0, 5 }, edit(on_track(inputs(0, 5))), nullptr },
        { "changeAudioInput",
          { 1, track0, 0, 5 },
          edit(on_selection({}, inputs(0, 5))),
          "Change track audio inputs for track selection" },
        { "changeAudioInput",
          { 2, track0, 0, 5 },
          edit(on_all({}, inputs(0, 5))),
          "Change track audio inputs for all tracks" },
    };
    std::set<std::string> covered;
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        auto const out = build(r.name, r.args);
        EXPECT_TRUE(out == r.sent);
        covered.insert(r.name + std::string{ "/" } + std::to_string(r.args.size()));
        if (!r.undo)
            continue;
        // A row with an undo text must have sent exactly one action, as out[0] is read next. The
        // clearIO rows send two and carry null.
        ASSERT_EQ(out.size(), 1u);
        auto const record =
          std::visit([](auto const& a) { return model::history_record{ a }; }, out[0]);
        EXPECT_EQ(model::describe(record, arrangement()), r.undo);
    }
    // Every invokable has its row, each overload too.
    for (auto const& invokable : command_test_invokables())
        EXPECT_TRUE(covered.count(invokable)) << invokable;
}

TEST_F(qml_commands, plain_commands_reach_the_document_with_their_undo_texts)
{
    History history{ model::history_context{ store().get_context() },
                     store().map([](model::composer_app const& a) { return a.history; }),
                     [] { return 1u; } };
    // Reads row 0, the newest entry, through the model, so the text is the one the history list
    // shows.
    auto top = [&] {
        return history.data(history.index(0), History::DescriptionRole).toString().toStdString();
    };
    select_first_item_on_first_track();
    call("changeBpm", { 133.5 });
    EXPECT_EQ(arrangement().bpm, 133.5);
    EXPECT_EQ(top(), "Change bpm to: 133.50 bpm");
    // The new tempo belongs to the arrangement; no section gets a tempo of its own from it.
    for (auto const& s : arrangement().sections)
        EXPECT_FALSE(s.bpm);

    // The position is a gap counted before the move: track 0 goes in front of index 2, and once
    // its old place closes up it stands at index 1.
    call("moveTrackSelection", { 2 });
    EXPECT_EQ(top(), "Move track selection to position 2");
    EXPECT_EQ(QString::fromStdString(arrangement().track_order[1].to_string()), track0);

    call("changeArtistName", { "Ann" });
    call("changeArtistName", { "" });
    EXPECT_EQ(arrangement().meta.artist_name, "");

    auto const count = stored().snapshots.size();
    call("paste", {});
    EXPECT_EQ(stored().snapshots.size(), count) << "an empty clipboard pastes nothing";
    // The paste carries no item of its own. The pointer into the temporary result holds just to
    // the end of this statement.
    EXPECT_FALSE(command_test_find<model::paste_action>(build("paste", {})[0])->item);
    EXPECT_EQ(command_test_find<model::duplicate_action>(build("duplicate", {})[0])->repetitions,
              1u);
}

TEST_F(qml_commands, channel_slots_clamp_and_inputs_and_outputs_stay_apart)
{
    struct slot_row
    {
        int ch;
        std::uint64_t slot;
    };
    // Channels below 0 clamp to slot 0 and those above 1 to slot 1, so -3 gives 0 and 7 gives 1.
    // The second argument, 5, passes unchanged.
    for (auto const& r :
         { slot_row{ -3, 0 }, slot_row{ 0, 0 }, slot_row{ 1, 1 }, slot_row{ 7, 1 } }) {
        SCOPED_TRACE(r.ch);
        auto const out = build("changeAudioOutputSelection", { r.ch, 5 });
        auto const* change = command_test_find<model::change_audio_outputs_action>(out[0]);
        ASSERT_TRUE(change);
        EXPECT_EQ(change->changes, (model::channel_changes{ { r.slot, 5 } }));
        EXPECT_TRUE(
          command_test_find<model::change_selected_tracks_action>(out[0])->pressed.is_nil());
    }
    // -3 clamps to slot 0, so the outputs become { 5, 1 }; slot 1 of the inputs takes 4, giving {
    // 0, 4 }. The untouched slots show that neither command writes the other's list.
    call("changeAudioOutputAll", { -3, 5 });
    call("changeAudioInputAll", { 1, 4 });
    for (auto const& t : arrangement().tracks) {
        EXPECT_EQ(t.audio_outputs, (persist::flex_vector<int>{ 5, 1 }));
        EXPECT_EQ(t.audio_inputs, (persist::flex_vector<int>{ 0, 4 }));
    }
    // Counted before the call, since clearIOAll sends two actions and must still add a single
    // entry.
    auto const before = stored().snapshots.size();
    call("clearIOAll", {});
    for (auto const& t : arrangement().tracks) {
        EXPECT_EQ(t.audio_outputs, model::default_audio_outputs);
        EXPECT_EQ(t.audio_inputs, model::default_audio_inputs);
    }
    // One call, one moment: the two edits share the newest entry, outputs first.
    ASSERT_EQ(stored().snapshots.size(), before + 1);
    auto const& entry = stored().snapshots.back();
    ASSERT_EQ(entry.records.size(), 2u);
    EXPECT_EQ(model::describe(entry.records[0], entry.arrangement),
              "Change track audio outputs for all tracks");
    EXPECT_EQ(model::describe(entry.records[1], entry.arrangement),
              "Change track audio inputs for all tracks");
}

TEST_F(qml_commands, a_fader_drag_is_one_entry_holding_the_last_value)
{
    auto const before = stored().snapshots.size();
    // Five steps under one gesture id, ten seconds apart by the test clock: the id joins them, not
    // closeness in time. Each replaces the one before, so one entry remains with the last slider
    // value, 0.5.
    for (float v : { 0.1f, 0.9f, 0.3f, 0.7f, 0.5f })
        call("changeGainTrack", { command_test_gesture, track0, v });
    EXPECT_EQ(stored().snapshots.size(), before + 1);
    auto const a = arrangement();
    auto const gain = a.tracks.at(a.track_order[0]).gain;
    // The command takes a slider position and the document stores a gain, so 0.5 is compared after
    // track_slider_to_gain(); the line below makes sure the raw position was not stored.
    EXPECT_EQ(gain, static_cast<float>(model::track_slider_to_gain(0.5)));
    EXPECT_NE(gain, 0.5f);
}

TEST_F(qml_commands, refused_arguments_log_the_commands_error_line_and_dispatch_nothing)
{
    auto const g = command_test_gesture;
    auto const nan = std::numeric_limits<double>::quiet_NaN();
    auto const inf = std::numeric_limits<double>::infinity();
    struct refusal
    {
        const char* name;
        QVariantList args;
        const char* line;
    };
    // Each row has the exact log line, number format included: 1e5 prints as 100000 and 1e308 as
    // 1e+308. A tempo is refused for being too low or too high, here 0.5 and 100000, as well as
    // for NaN and infinity. A text that is not a uuid is reported without being repeated. In
    // addRegionsGesture one bad id between two good ones refuses the whole call, so nothing is
    // added in part.
    std::vector<refusal> const rows{
        { "moveTrackSelection", { -1 }, "error on moveTrackSelection: invalid to: -1" },
        { "changeBpm", { 0.0 }, "error on changeBpm: invalid bpm: 0" },
        { "changeBpm", { -120.0 }, "error on changeBpm: invalid bpm: -120" },
        { "changeBpm", { nan }, "error on changeBpm: invalid bpm: nan" },
        { "changeBpm", { inf }, "error on changeBpm: invalid bpm: inf" },
        { "changeBpm", { 1e5 }, "error on changeBpm: invalid bpm: 100000" },
        { "changeBpm", { 1e308 }, "error on changeBpm: invalid bpm: 1e+308" },
        { "changeBpm", { 0.5 }, "error on changeBpm: invalid bpm: 0.5" },
        { "changeSignature", { 0, 4 }, "error on changeSignature: invalid beats per bar: 0" },
        { "changeSignature", { 4, -1 }, "error on changeSignature: invalid beat unit: -1" },
        { "changeMasterGain", { inf }, "error on changeMasterGain: invalid gain: inf" },
        { "changeMasterPanning", { nan }, "error on changeMasterPanning: invalid panning: nan" },
        { "reorderSections", { -1, 0 }, "error on reorderSections: invalid from_index: -1" },
        { "reorderSections", { 0, -1 }, "error on reorderSections: invalid to_index: -1" },
        { "addAndSelect", { -1, section0 }, "error on addAndSelect: invalid index: -1" },
        { "replaceAndSelect", { -1, section0 }, "error on replaceAndSelect: invalid index: -1" },
        { "addAndSelect", { 0, "nope" }, "error on addAndSelect: invalid uuid" },
        { "changeAudioOutputAll", { 0, -1 }, "error on changeAudioOutputAll: invalid output: -1" },
        { "changeAudioInputSelection",
          { 0, -2 },
          "error on changeAudioInputSelection: invalid input: -2" },
        { "changeAudioOutputSelection",
          { 0, -1 },
          "error on changeAudioOutputSelection: invalid output: -1" },
        { "changeAudioInputAll", { 0, -1 }, "error on changeAudioInputAll: invalid input: -1" },
        { "slideRegionAudio", { 2, 0 }, "error on slideRegionAudio: invalid direction: 2" },
        { "changeGainTrack", { "", track0, 0.5 }, "error on changeGainTrack: invalid uuid" },
        { "changeGainAll", { g, "x", 0.5 }, "error on changeGainAll: invalid uuid" },
        { "changeGainSelection",
          { g, track0, nan },
          "error on changeGainSelection: invalid value: nan" },
        { "changePanningAll",
          { g, track0, inf },
          "error on changePanningAll: invalid panning: inf" },
        { "changeGain", { 3, g, track0, 0.5 }, "error on changeGain: invalid scope: 3" },
        { "changePanning", { -1, g, track0, 0.5 }, "error on changePanning: invalid scope: -1" },
        { "changeAudioOutput",
          { 3, track0, 0, 1 },
          "error on changeAudioOutput: invalid scope: 3" },
        { "changeAudioInput",
          { 0, track0, 0, -1 },
          "error on changeAudioInput: invalid input: -1" },
        { "changeAudioOutput", { 0, "x", 0, 1 }, "error on changeAudioOutput: invalid uuid" },
        { "multiDuplicateGesture",
          { g, 0 },
          "error on multiDuplicateGesture: repetitions must be at least 1" },
        { "multiDuplicateGesture",
          { g, -4 },
          "error on multiDuplicateGesture: repetitions must be at least 1" },
        { "pasteGesture", { g, 0, nan }, "error on pasteGesture: invalid sec: nan" },
        { "splitRegionsByOnsetsGesture",
          { g, -inf },
          "error on splitRegionsByOnsetsGesture: invalid threshold: -inf" },
        { "addRegionsGesture",
          { g, QStringList{ audio_text(0), "bad", audio_text(1) }, 0, 0.0 },
          "error on addRegionsGesture: invalid uuid" },
        { "addRegionsRowGesture",
          { "bad", QStringList{}, 0, 0.0 },
          "error on addRegionsRowGesture: invalid uuid" },
        { "duplicateToFillSectionGesture",
          { "bad" },
          "error on duplicateToFillSectionGesture: invalid uuid" },
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.line);
        // Cleared per row, so the comparison below covers this row's command alone.
        logs.clear();
        auto const before = dispatched();
        // Goes through call(), with forwarding on, so an action that slipped past the check would
        // reach the store and raise dispatched().
        call(r.name, r.args);
        EXPECT_EQ(dispatched(), before);
        EXPECT_EQ(errors_and_warnings(), std::vector<std::string>{ r.line });
    }
}

TEST_F(qml_commands, gesture_steps_replace_each_other_from_the_state_before_the_gesture)
{
    // Duplicating works on the selection, so there must be one before the first step.
    select_first_item_on_first_track();
    auto const original = arrangement().sections;
    call("multiDuplicateGesture", { command_test_gesture, 2 });
    auto const once = arrangement().sections;
    ASSERT_FALSE(once == original);
    // Back to the starting sections, so that the result saved above can serve as the expected one
    // for a second gesture that begins from the same state.
    store().dispatch(model::history_action{ model::undo_action{} });
    settle();
    ASSERT_TRUE(arrangement().sections == original);
    auto const entries = stored().snapshots.size();

    // A different id opens a new gesture instead of continuing the undone one.
    auto const other = QStringLiteral("00000000-0000-4000-8000-0000000000b2");
    call("multiDuplicateGesture", { other, 3 });
    EXPECT_FALSE(arrangement().sections == once);
    // The step with 2 follows one with 3 and has to give what 2 alone gave. Were it applied on top
    // of the previous step, more copies would be left. The history grows by one entry for both.
    call("multiDuplicateGesture", { other, 2 });
    EXPECT_TRUE(arrangement().sections == once);
    EXPECT_EQ(stored().snapshots.size(), entries + 1);

    auto count_of = [&](QVariantList args) {
        return command_test_find<model::duplicate_action>(build("multiDuplicateGesture", args)[0])
          ->repetitions;
    };
    // The count includes the original: 1 asks for no further copy and 3 for two. Zero copies is
    // still a step, which lets a gesture go back to where it began.
    EXPECT_EQ(count_of({ command_test_gesture, 1 }), 0u);
    EXPECT_EQ(count_of({ command_test_gesture, 3 }), 2u);
    EXPECT_FALSE(command_test_find<model::duplicate_to_fill_timeline_action>(
                   build("duplicateToFillTimelineGesture", { command_test_gesture })[0])
                   ->prevent_regions_overlap);
    EXPECT_EQ(command_test_find<model::split_regions_by_onsets>(
                build("splitRegionsByOnsetsGesture", { command_test_gesture, 0.3 })[0])
                ->threshold,
              0.3);
    // Kept in a variable because the pointer below goes into it and is used over several
    // statements.
    auto const paste = build("pasteGesture", { command_test_gesture, -1, 2.5 });
    auto const* at = command_test_find<model::paste_at_action>(paste[0]);
    // Index -1 is passed on as it is, not refused.
    EXPECT_EQ(at->track_index, -1);
    EXPECT_EQ(at->time, 2.5);
    EXPECT_FALSE(at->item);
    EXPECT_EQ(std::get<model::gesture_action>(paste[0]).mode, 0);
}

TEST_F(qml_commands, added_regions_skip_what_is_no_local_file_and_may_open_a_new_track)
{
    auto const regions = region_count();
    auto const tracks = arrangement().track_order.size();
    auto const files_before = arrangement().audio_files.size();
    logs.clear();
    // The middle entry is not a local file: it is logged and skipped, and the two others still go
    // in, so regions grow by two. The line has no "error on" prefix because the command is not
    // refused. The two paths are already in the document from the fixture, so no audio file is
    // added.
    call("addRegionsAudioGesture",
         { command_test_gesture,
           QVariantList{ file_url(0), QStringLiteral("http://example.com/a.wav"), file_url(1) },
           0,
           0.0 });
    EXPECT_EQ(region_count(), regions + 2);
    EXPECT_EQ(arrangement().audio_files.size(), files_before) << "equal paths reuse their ids";
    EXPECT_EQ(errors_and_warnings(),
              std::vector<std::string>{
                "addRegionsAudioGesture: not a local file: http://example.com/a.wav" });

    // With nothing local left the command is still sent, with an empty list; an empty id list
    // behaves the same below.
    auto const only_remote =
      build("addRegionsAudioRowGesture",
            { command_test_gesture, QVariantList{ QStringLiteral("https://x/y.wav") }, 0, 0.0 });
    EXPECT_TRUE(
      command_test_find<model::add_regions_audio_row_action>(only_remote[0])->audio_files.empty());
    EXPECT_TRUE(command_test_find<model::add_regions_action>(
                  build("addRegionsGesture", { command_test_gesture, QStringList{}, 0, 0.0 })[0])
                  ->audio_ids.empty());

    // Track index -1 opens a new track for the region. The gesture id differs from the one above,
    // since a step with the same id would replace the two regions instead of adding to them.
    call("addRegionsGesture",
         { QStringLiteral("00000000-0000-4000-8000-0000000000c3"),
           QStringList{ audio_text(0) },
           -1,
           0.0 });
    EXPECT_EQ(arrangement().track_order.size(), tracks + 1);
}

TEST_F(qml_commands, callbacks_run_once_after_the_step_and_never_after_a_failure)
{
    History history{ model::history_context{ store().get_context() },
                     store().map([](model::composer_app const& a) { return a.history; }),
                     [] { return 1u; } };
    // The history object lives on the stack; without this the engine could treat it as its own and
    // delete it.
    QQmlEngine::setObjectOwnership(&history, QQmlEngine::CppOwnership);
    auto& js = qml.engine;
    js.globalObject().setProperty("history", js.newQObject(&history));
    js.globalObject().setProperty("calls", 0);
    js.globalObject().setProperty("seen", -1);
    // Notes the number of entries at the moment it runs, which tells whether the step was already
    // committed by then.
    auto const counting = js.evaluate("(function() { calls = calls + 1; seen = history.count; })");
    ASSERT_TRUE(counting.isCallable());
    auto const calls = [&] { return js.globalObject().property("calls").toInt(); };

    select_first_item_on_first_track();
    auto const entries = stored().snapshots.size();
    // The next command bypasses call(), so the clock is moved by hand.
    seconds += 10;
    set_time(seconds);
    // Called directly, as call() would settle at once and leave no moment to look in between. The
    // null is the owner: this callback is tied to no object. The command function gets the
    // arguments that follow it and builds the action.
    cmd::run_gesture_command("multiDuplicateGesture",
                             context,
                             nullptr,
                             counting,
                             cmd::multi_duplicate_gesture,
                             command_test_gesture,
                             2);
    EXPECT_EQ(calls(), 0) << "not before the store has processed the step";
    // Two rounds, so that a callback running a second time would show up as a count of 2.
    settle();
    settle();
    EXPECT_EQ(calls(), 1);
    // One entry more than before, so the callback saw the committed step.
    EXPECT_EQ(js.globalObject().property("seen").toInt(), static_cast<int>(entries + 1));

    // A bad gesture id and a count of 0 both fail before something is dispatched, and with no step
    // there is no callback.
    for (auto const& failing :
         { QVariantList{ "bad", 2 }, QVariantList{ command_test_gesture, 0 } }) {
        call("multiDuplicateGesture", failing, counting);
        settle();
    }
    EXPECT_EQ(calls(), 1);

    // Not a function: dropped without a word.
    logs.clear();
    // Undefined, a number and a string are not callable; the command is run with each and nothing
    // may be logged.
    for (auto const& value : { QJSValue{}, QJSValue{ 3 }, QJSValue{ QStringLiteral("f") } })
        call("duplicateToFillSectionGesture", { command_test_gesture }, value);
    EXPECT_TRUE(errors_and_warnings().empty()) << testing::PrintToString(errors_and_warnings());

    // A throwing script leaves the store as the step made it.
    auto const throwing =
      js.evaluate("(function() { calls = calls + 1; throw new Error('boom'); })");
    // The script counts before it throws, so 2 proves that it ran. The history is saved once the
    // step is in, and another settle() must not change it.
    call("duplicateToFillTimelineGesture", { command_test_gesture, true }, throwing);
    EXPECT_EQ(calls(), 2);
    auto const after = app().history;
    settle();
    EXPECT_EQ(app().history, after);

    // The owner gone before the step: the callback goes with it.
    auto owner = std::make_unique<QObject>();
    // The callable may also build its action itself, with no arguments to parse. The step has been
    // sent, but not yet processed, when the owner is deleted.
    cmd::run_gesture_command("duplicateToFillSectionGesture", context, owner.get(), counting, [] {
        return model::gesture_action{ command_test_gesture_id,
                                      model::edit_clipboard_action{
                                        model::duplicate_to_fill_section_action{} },
                                      0 };
    });
    // Has to come before settle(), while the callback is still waiting; with its owner gone it is
    // dropped and the count stays at 2.
    owner.reset();
    settle();
    EXPECT_EQ(calls(), 2);
}

} // namespace
} // namespace zan::qml
