/*
 * Runs every OSC command in a table against a service with a fake player and checks its effect on
 * the player, the model and the log. Each row carries one command in two forms, as our own encoder
 * writes it and as arguments for oscsend, so both tests walk the same table. For each row run_case
 * builds a fresh harness, applies the setup, sends the message and steps the GUI by hand. Checking
 * before and after that step shows which thread did the work.
 */
#include "tests/osc_api/service_harness.hpp"

#include "tests/support/child_process.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

namespace zan::osc_api {
namespace {

namespace v1 = osc_api_spec::zan::v1;
using test::call;
using test::service_harness;

// The only track in base_model(); unknown_track is never inserted, so commands naming it test the
// missing case.
const auto track_a = model::track_id::from_string("0f8fad5b-d9cb-469f-a165-70867728950e");
const auto unknown_track = model::track_id::from_string("11111111-2222-4333-8444-555555555555");
const model::section_id sections[] = {
    model::section_id::from_string("a0000000-0000-4000-8000-000000000001"),
    model::section_id::from_string("a0000000-0000-4000-8000-000000000002"),
    model::section_id::from_string("a0000000-0000-4000-8000-000000000003"),
    model::section_id::from_string("a0000000-0000-4000-8000-000000000004"),
    model::section_id::from_string("a0000000-0000-4000-8000-000000000005"),
};
const auto new_section = model::section_id::from_string("b0000000-0000-4000-8000-00000000000b");

// The first n of the sections above, so n may be 5 at most. list_of(3) is also what remains of
// list_of(5) once its last two entries are cut.
model::timeline list_of(std::size_t n)
{
    model::timeline t;
    // push_back leaves the list as it is and returns a new one, so the result has to be assigned
    // back.
    for (std::size_t i = 0; i < n; ++i)
        t = t.push_back(sections[i]);
    return t;
}

// The state each case starts from. nothing_changed calls this again and compares, so it must give
// an equal model on each call. Gain 1 and panning 0 differ from the 0.25 and -3.5 that the cases
// send, so a command that got lost shows.
test::remote_model base_model()
{
    test::remote_model m;
    model::track t;
    t.id = track_a;
    t.gain = 1.0f;
    t.panning = 0.0f;
    m.arrangement.tracks = m.arrangement.tracks.insert(t);
    m.arrangement.track_order = m.arrangement.track_order.push_back(track_a);
    // A section the timeline's list does not name yet, for the adds.
    for (auto id :
         { sections[0], sections[1], sections[2], sections[3], sections[4], new_section }) {
        model::section s;
        s.id = id;
        s.name = "section";
        m.arrangement.sections = m.arrangement.sections.insert(s);
        // Each id goes into both the set and the order list, which have to name the same sections.
        m.arrangement.section_order = m.arrangement.section_order.push_back(id);
    }
    // Three entries make 1 an index inside the list and 3 the first index past its end.
    m.arrangement.timeline = list_of(3);
    return m;
}

// Where a command takes effect: gui commands wait for the harness's step on the test thread, io
// commands are dispatched from the I/O thread before any step.
enum class runs_on
{
    gui,
    io,
};

// The same command written twice. Nothing compares the two, so a change to one has to be made in
// the other by hand.
struct message
{
    std::function<void(test::asio::streambuf&)> ours;
    std::string oscsend;
};

template<typename T>
message msg(T value, std::string oscsend)
{
    return { net::osc::sender(std::move(value)), std::move(oscsend) };
}

std::string text(model::section_id id)
{
    return id.to_string();
}

// One row of the table. The expectations are exact: player calls and log lines are compared in
// full and in order, and an empty list means that none may occur.
struct command_case
{
    const char* name;
    // Gets a copy of the base model, of which run_case passes only the timeline and the playback
    // parameters on to the store. A setup that changes tracks or sections would have no effect on
    // the service.
    std::function<void(test::remote_model&, test::fake_player&)> setup;
    message sent;
    runs_on where;
    // What the fake player saw, on the GUI thread.
    std::vector<std::string> player_calls;
    // Looks at the store's model after the GUI step, when the command's actions have been reduced.
    std::function<void(const test::remote_model&)> check;
    std::vector<std::string> logs = {};
};

// Builds the whole table anew on each call. The rows outlive this function, so their lambdas must
// capture its locals by value, as the [=] of the gain and panning checks does.
std::vector<command_case> command_cases()
{
    auto playing = [](test::remote_model&, test::fake_player& p) { p.playing_state.set(true); };
    auto stopped = [](test::remote_model&, test::fake_player&) {};
    // Compares the whole arrangement and all playback parameters, so it fits only cases whose
    // setup leaves both at their defaults.
    auto nothing_changed = [](const test::remote_model& m) {
        EXPECT_TRUE(m.arrangement == base_model().arrangement);
        EXPECT_TRUE(m.params == model::playback_params{});
    };
    auto track = [](const test::remote_model& m) { return m.arrangement.tracks.at(track_a); };
    const auto track_text = track_a.to_string();
    const auto unknown_text = unknown_track.to_string();
    return {
        { "play",
          stopped,
          msg(v1::play{}, "/zan/v1/play"),
          runs_on::gui,
          { "play" },
          nothing_changed },
        { "stop",
          playing,
          msg(v1::stop{}, "/zan/v1/stop"),
          runs_on::gui,
          { "stop" },
          nothing_changed },
        { "pause",
          playing,
          msg(v1::pause{}, "/zan/v1/pause"),
          runs_on::gui,
          { "pause" },
          nothing_changed },
        { "jump_while_playing_moves_the_playhead",
          playing,
          msg(v1::jump{ 12.5 }, "/zan/v1/jump d 12.5"),
          runs_on::gui,
          { "move 12.5" },
          nothing_changed },
        { "jump_while_stopped_or_paused_sets_the_start_time",
          stopped,
          msg(v1::jump{ 12.5 }, "/zan/v1/jump d 12.5"),
          runs_on::gui,
          {},
          [](const test::remote_model& m) {
              // A player that is not playing gets no call at all; the jump is kept as the time to
              // start from.
              EXPECT_EQ(m.params.start_time, 12.5);
              EXPECT_TRUE(m.arrangement == base_model().arrangement);
          } },
        { "next_while_playing_moves_to_what_the_player_gives",
          [](test::remote_model&, test::fake_player& p) {
              // The player is first asked for the next time and then moved there, so the 30.0 set
              // here comes back in the second call, "move 30". While stopped only the question is
              // asked and the answer becomes the start time.
              p.playing_state.set(true);
              p.next_time = 30.0; // the last item's end, from the last item
          },
          msg(v1::next{}, "/zan/v1/next"),
          runs_on::gui,
          { "next", "move 30" },
          nothing_changed },
        { "next_while_stopped_sets_the_start_time_there",
          [](test::remote_model&, test::fake_player& p) { p.next_time = 30.0; },
          msg(v1::next{}, "/zan/v1/next"),
          runs_on::gui,
          { "next" },
          [](const test::remote_model& m) { EXPECT_EQ(m.params.start_time, 30.0); } },
        { "prev_while_playing_moves_to_what_the_player_gives",
          [](test::remote_model&, test::fake_player& p) {
              p.playing_state.set(true);
              p.prev_time = 10.0;
          },
          msg(v1::prev{}, "/zan/v1/prev"),
          runs_on::gui,
          { "prev", "move 10" },
          nothing_changed },
        { "repeat_2_switches_repeat_on",
          stopped,
          msg(v1::repeat{ 2 }, "/zan/v1/repeat i 2"),
          runs_on::io,
          {},
          [](const test::remote_model& m) { EXPECT_TRUE(m.params.repeat); } },
        { "repeat_0_switches_repeat_off",
          [](test::remote_model& m, test::fake_player&) { m.params.repeat = true; },
          msg(v1::repeat{ 0 }, "/zan/v1/repeat i 0"),
          runs_on::io,
          {},
          [](const test::remote_model& m) { EXPECT_FALSE(m.params.repeat); } },
        { "timeline_clear_empties_the_list",
          stopped,
          msg(v1::timeline::clear{}, "/zan/v1/timeline/clear"),
          runs_on::io,
          {},
          [](const test::remote_model& m) { EXPECT_TRUE(m.arrangement.timeline.empty()); } },
        { "timeline_add_appends_the_section",
          stopped,
          msg(v1::timeline::add{ new_section.value },
              "/zan/v1/timeline/add s " + text(new_section)),
          runs_on::io,
          {},
          [](const test::remote_model& m) {
              EXPECT_TRUE(m.arrangement.timeline == list_of(3).push_back(new_section));
          } },
        { "timeline_replace_sets_the_walkers_entry",
          [](test::remote_model&, test::fake_player& p) { p.index_state.set(1); },
          msg(v1::timeline::replace{ new_section.value },
              "/zan/v1/timeline/replace s " + text(new_section)),
          runs_on::gui,
          {},
          [](const test::remote_model& m) {
              // With the walker at 1 the three entries become the first section, the new one and
              // the third; the length stays 3.
              EXPECT_TRUE(m.arrangement.timeline == list_of(3).set(1, new_section));
          } },
        { "timeline_replace_past_the_lists_end_changes_nothing",
          [](test::remote_model&, test::fake_player& p) { p.index_state.set(3); },
          msg(v1::timeline::replace{ new_section.value },
              "/zan/v1/timeline/replace s " + text(new_section)),
          runs_on::gui,
          {},
          nothing_changed,
          { "ignoring /zan/v1/timeline/replace: no timeline entry at 3" } },
        { "timeline_replace_on_an_empty_list_changes_nothing",
          [](test::remote_model& m, test::fake_player&) { m.arrangement.timeline = {}; },
          msg(v1::timeline::replace{ new_section.value },
              "/zan/v1/timeline/replace s " + text(new_section)),
          runs_on::gui,
          {},
          [](const test::remote_model& m) { EXPECT_TRUE(m.arrangement.timeline.empty()); },
          { "ignoring /zan/v1/timeline/replace: no timeline entry at 0" } },
        { "timeline_replace_next_keeps_up_to_the_walkers_entry_and_appends",
          [](test::remote_model& m, test::fake_player& p) {
              // With the walker at 2, entries 0 to 2 are kept, 3 and 4 are dropped and the new
              // section follows, which leaves four entries.
              m.arrangement.timeline = list_of(5);
              p.index_state.set(2);
          },
          msg(v1::timeline::replace_next{ new_section.value },
              "/zan/v1/timeline/replace_next s " + text(new_section)),
          runs_on::gui,
          {},
          [](const test::remote_model& m) {
              EXPECT_TRUE(m.arrangement.timeline == list_of(3).push_back(new_section));
          } },
        { "timeline_replace_next_past_the_end_appends",
          [](test::remote_model&, test::fake_player& p) { p.index_state.set(7); },
          msg(v1::timeline::replace_next{ new_section.value },
              "/zan/v1/timeline/replace_next s " + text(new_section)),
          runs_on::gui,
          {},
          [](const test::remote_model& m) {
              // Index 7 lies past all three entries, so nothing is cut and the section is
              // appended. The plain replace refuses such an index instead.
              EXPECT_TRUE(m.arrangement.timeline == list_of(3).push_back(new_section));
          } },
        { "track_gain_sets_the_linear_gain",
          stopped,
          msg(v1::track::gain{ track_a.value, 0.25f },
              "/zan/v1/track/gain sf " + track_text + " 0.25"),
          runs_on::io,
          {},
          [=](const test::remote_model& m) { EXPECT_EQ(track(m).gain, 0.25f); } },
        { "track_panning_is_stored_unclamped",
          stopped,
          msg(v1::track::panning{ track_a.value, -3.5f },
              "/zan/v1/track/panning sf " + track_text + " -3.5"),
          runs_on::io,
          {},
          [=](const test::remote_model& m) { EXPECT_EQ(track(m).panning, -3.5f); } },
        { "track_gain_of_an_unknown_track_changes_nothing",
          stopped,
          msg(v1::track::gain{ unknown_track.value, 0.25f },
              "/zan/v1/track/gain sf " + unknown_text + " 0.25"),
          runs_on::io,
          {},
          nothing_changed },
        { "track_panning_of_an_unknown_track_changes_nothing",
          stopped,
          msg(v1::track::panning{ unknown_track.value, 0.5f },
              "/zan/v1/track/panning sf " + unknown_text + " 0.5"),
          runs_on::io,
          {},
          nothing_changed },
        { "track_mute_1_adds_the_track",
          stopped,
          msg(v1::track::mute{ track_a.value, 1 }, "/zan/v1/track/mute si " + track_text + " 1"),
          runs_on::io,
          {},
          [](const test::remote_model& m) {
              // Comparing the whole set also catches a second track entering it by mistake.
              EXPECT_TRUE(m.params.mute == model::track_set{}.insert(track_a));
          } },
        { "track_mute_0_removes_the_track",
          [](test::remote_model& m, test::fake_player&) {
              // The track has to be in the set beforehand, or an ignored command would pass as
              // well.
              m.params.mute = m.params.mute.insert(track_a);
          },
          msg(v1::track::mute{ track_a.value, 0 }, "/zan/v1/track/mute si " + track_text + " 0"),
          runs_on::io,
          {},
          [](const test::remote_model& m) { EXPECT_TRUE(m.params.mute.empty()); } },
        { "track_solo_of_an_unknown_track_still_enters_the_set",
          stopped,
          msg(v1::track::solo{ unknown_track.value, -1 },
              "/zan/v1/track/solo si " + unknown_text + " -1"),
          runs_on::io,
          {},
          [](const test::remote_model& m) {
              // The -1 sent here switches solo on, just as the 2 of the repeat case switches
              // repeat on: it need not be 1. Unlike gain and panning, the set takes an id that no
              // track has.
              EXPECT_TRUE(m.params.solo == model::track_set{}.insert(unknown_track));
          } },
        { "track_premute_of_an_unknown_track_still_enters_the_set",
          stopped,
          msg(v1::track::premute{ unknown_track.value, 1 },
              "/zan/v1/track/premute si " + unknown_text + " 1"),
          runs_on::io,
          {},
          [](const test::remote_model& m) {
              EXPECT_TRUE(m.params.premute == model::track_set{}.insert(unknown_track));
          } },
        { "track_mute_of_an_unknown_track_still_enters_the_set",
          stopped,
          msg(v1::track::mute{ unknown_track.value, 1 },
              "/zan/v1/track/mute si " + unknown_text + " 1"),
          runs_on::io,
          {},
          [](const test::remote_model& m) {
              EXPECT_TRUE(m.params.mute == model::track_set{}.insert(unknown_track));
          } },
    };
}

// Runs one row in a harness of its own, so no state passes from one case to the next. The thread
// calling this plays the GUI thread, since it is the one that calls step().
void run_case(const command_case& c, bool with_oscsend)
{
    ::zan::test::log_capture log;
    auto initial = base_model();
    test::fake_player* player = nullptr;
    service_harness h{ initial };
    player = &h.player;
    // The harness is already built with the unchanged model, because the setup needs its player.
    // What the setup changes in the copy therefore has to be dispatched below.
    c.setup(initial, *player);
    // The model's changes of the setup go through the store as actions.
    h.store.dispatch(
      model::arrangement_action{ model::change_timeline_action{ initial.arrangement.timeline } });
    h.store.dispatch(
      model::playback_params_action{ model::update_playback_params_action{ initial.params } });
    // Reduces the setup's actions before the service starts. The dispatches and log lines up to
    // here are then thrown away, so that the checks below see only what the command caused.
    h.step();
    h.start();
    h.take_dispatches();
    log.clear();

    if (with_oscsend)
        h.send_with_oscsend(c.sent.oscsend);
    else
        h.send(c.sent.ours);

    auto test_thread = std::this_thread::get_id();
    if (c.where == runs_on::gui) {
        EXPECT_TRUE(h.take_dispatches().empty()) << "nothing is dispatched before the GUI step";
        EXPECT_TRUE(h.player.take_calls().empty()) << "the player is left to the GUI thread";
        h.step();
        // The expected calls carry the test thread's id, so the comparison fails for a right call
        // made on the wrong thread too.
        std::vector<call> expected;
        for (auto& what : c.player_calls)
            expected.push_back({ what, test_thread });
        EXPECT_EQ(h.player.take_calls(), expected);
        // How many actions a GUI command dispatches is left open, as a play may need none; only
        // their thread is checked.
        for (auto& d : h.take_dispatches())
            EXPECT_EQ(d.thread, test_thread) << d.what;
    } else {
        auto dispatched = h.take_dispatches();
        // Has to be fatal, as the next line reads the first element. It ends this case only, and
        // the loop in the test goes on with the next.
        ASSERT_EQ(dispatched.size(), 1u);
        EXPECT_NE(dispatched[0].thread, test_thread) << "dispatched from the I/O thread";
        // Reduces the action into the store, without which the check below would still see the old
        // model.
        h.step();
        EXPECT_TRUE(h.player.take_calls().empty());
    }
    c.check(h.store.get());
    EXPECT_EQ(log.texts(), c.logs);
}

// The trace puts the row's name into each failure, since all rows share the same assertions.
TEST(osc_commands, each_command_from_our_client)
{
    for (auto& c : command_cases()) {
        SCOPED_TRACE(c.name);
        run_case(c, false);
    }
}

// The same table sent by an independent OSC program, which catches a mistake that our encoder and
// parser might share.
TEST(osc_commands, each_command_from_oscsend)
{
    if (!::zan::test::have_program("oscsend"))
        GTEST_SKIP() << "oscsend (liblo-tools) is not installed";
    for (auto& c : command_cases()) {
        SCOPED_TRACE(c.name);
        run_case(c, true);
    }
}

} // namespace
} // namespace zan::osc_api
