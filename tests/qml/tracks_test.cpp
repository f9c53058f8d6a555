/*
 * Drives the track list and its row objects over the arrangement fixture's store and checks what
 * ends up in the stored arrangement. A test calls a change method on a row, runs settle() so that
 * the dispatched actions are reduced, and then reads the stored track, the row's properties or the
 * captured log lines. The difference between two dispatched() readings tells how many actions a
 * call sent, which is how refused calls are shown to send none.
 */
#include "qml/tracks.hpp"
#include "tests/qml/arrangement_fixture.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace zan::qml {
namespace {

using test::text_of;
using test::tid;

class qml_tracks : public test::arrangement_store
{
  protected:
    void SetUp() override
    {
        open();
        arr();
    }
    // Asks arr() anew on each call, so a test that opens the store again gets the list from the
    // current arr().
    Tracks& list() { return *arr().tracks(); }
    // The list keeps its row objects.
    Track* row(int r)
    {
        // A value that holds no QObject, or one that is not a Track, comes out as null.
        return qobject_cast<Track*>(
          list().data(list().index(r, 0), Tracks::object_role).value<QObject*>());
    }
    // Dereferences the lookup unchecked, so the id must exist. The track is returned by value and
    // can be compared after later edits.
    model::track stored(std::uint64_t n) { return *current().tracks.find(tid(n)); }
    static std::vector<int> channels(model::channel_list const& l)
    {
        return { l.begin(), l.end() };
    }
};

TEST_F(qml_tracks, routing_reads_the_first_two_channels_and_whether_both_lists_are_the_default)
{
    // The one-entry list {4} reads as 4 and 0: a missing second channel shows as 0. The list {0,
    // 1, 2} reads the same as the default in both slots, yet its third entry makes it no default.
    struct expected
    {
        int out1, out2, in1, in2;
        bool default_io;
    };
    // t1 {0, 1}, t2 {4}, t3 {0, 1, 2}; inputs {0, 1} throughout.
    std::vector<expected> const rows{ { 0, 1, 0, 1, true },
                                      { 4, 0, 0, 1, false },
                                      { 0, 1, 0, 1, false } };
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        auto t = row(r);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->type(), QStringLiteral("track"));
        EXPECT_EQ(t->id(), text_of(tid(static_cast<std::uint64_t>(r + 1))));
        EXPECT_EQ(t->audioOutput1(), rows[r].out1);
        EXPECT_EQ(t->audioOutput2(), rows[r].out2);
        EXPECT_EQ(t->audioInput1(), rows[r].in1);
        EXPECT_EQ(t->audioInput2(), rows[r].in2);
        EXPECT_EQ(t->hasDefaultIO(), rows[r].default_io);
    }
    auto const labels = row(0)->audioOutputsModel();
    ASSERT_EQ(labels.size(), 32);
    EXPECT_EQ(labels.front(), QVariant{ 1 });
    EXPECT_EQ(labels.back(), QVariant{ 32 });
    // QVariant equality lets numbers of different types match, so the type needs a check of its
    // own.
    EXPECT_EQ(labels.front().metaType(), QMetaType::fromType<int>());
    EXPECT_EQ(row(2)->audioInputsModel(), labels);
}

TEST_F(qml_tracks, channel_changes_extend_the_list_and_clear_io_resets_outputs_then_inputs)
{
    auto t = row(0);
    // Slot 3 lies beyond the two entries {0, 1}, so the list grows to four: slot 2 is filled with
    // its own index and slot 3 takes the 7.
    t->changeAudioOutput(3, 7);
    settle();
    EXPECT_EQ(channels(stored(1).audio_outputs), (std::vector<int>{ 0, 1, 2, 7 }));
    t->clearIO();
    settle();
    ASSERT_TRUE(t->hasDefaultIO());

    // The spies are attached once the default routing is back and settled, so they count just the
    // signals of the next change.
    QSignalSpy second{ t, &Track::audioOutput2Changed };
    QSignalSpy default_io{ t, &Track::hasDefaultIOChanged };
    auto before = dispatched();
    t->changeAudioOutput(1, 5);
    settle();
    EXPECT_EQ(dispatched() - before, 1u);
    EXPECT_EQ(channels(stored(1).audio_outputs), (std::vector<int>{ 0, 5 }));
    ASSERT_EQ(second.count(), 1);
    EXPECT_EQ(second.at(0).at(0).toInt(), 5);
    ASSERT_EQ(default_io.count(), 1);
    EXPECT_FALSE(default_io.at(0).at(0).toBool());

    t->changeAudioOutput(0, 2);
    t->changeAudioOutput(1, 3);
    t->changeAudioInput(0, 4);
    t->changeAudioInput(1, 5);
    settle();
    EXPECT_EQ(channels(stored(1).audio_inputs), (std::vector<int>{ 4, 5 }));
    EXPECT_EQ(t->audioInput2(), 5);

    std::vector<std::string> order;
    // Records the first output and first input as they stand before each action. Outputs start at
    // 2 and inputs at 4, which gives "24", then "04" once the outputs are reset; resetting inputs
    // first would give "20" as the second entry.
    watch = [&](model::composer_app const& before_app, model::composer_app_action const&) {
        auto const& tr = *model::visible_arrangement(before_app).tracks.find(tid(1));
        order.push_back(fmt::format("{}{}", tr.audio_outputs[0], tr.audio_inputs[0]));
    };
    before = dispatched();
    t->clearIO();
    settle();
    // The lambda refers to the local `order`, and the fixture that holds it outlives the test
    // body.
    watch = nullptr;
    EXPECT_EQ(dispatched() - before, 2u);
    EXPECT_EQ(order, (std::vector<std::string>{ "24", "04" })) << "outputs reset first";
    EXPECT_EQ(channels(stored(1).audio_outputs), (std::vector<int>{ 0, 1 }));
    EXPECT_EQ(channels(stored(1).audio_inputs), (std::vector<int>{ 0, 1 }));
    EXPECT_TRUE(t->hasDefaultIO());
}

TEST_F(qml_tracks, gain_is_a_fader_position_and_panning_passes_unchanged)
{
    auto t = row(1);
    t->changeGain(0.5f);
    t->changePanning(-0.25f);
    settle();
    // The stored gain is the converted fader position, so 0.5 must not come back as 0.5. Panning
    // has no conversion, and -0.25 is exact in a float, so plain equality works.
    EXPECT_EQ(t->gain(), static_cast<float>(model::track_slider_to_gain(0.5)));
    EXPECT_NE(t->gain(), 0.5f);
    EXPECT_EQ(t->panning(), -0.25f);
}

TEST_F(qml_tracks, slots_channels_and_levels_outside_their_range_are_refused)
{
    auto t = row(0);
    auto const nan = std::numeric_limits<float>::quiet_NaN();
    auto const inf = std::numeric_limits<float>::infinity();
    struct refused
    {
        std::function<void()> call;
        std::string line;
    };
    // Covers both ends of the slot range, negative channels and levels that are not finite. Slot
    // 1024 is the first one too high, as the end of the test shows 1023 accepted.
    std::vector<refused> const rows{
        { [&] { t->changeAudioOutput(-1, 0); },
          "error on changeAudioOutput: channel slot -1 out of range" },
        { [&] { t->changeAudioOutput(1024, 0); },
          "error on changeAudioOutput: channel slot 1024 out of range" },
        { [&] { t->changeAudioOutput(1, -2); },
          "error on changeAudioOutput: channel -2 out of range" },
        { [&] { t->changeAudioInput(-1, 0); },
          "error on changeAudioInput: channel slot -1 out of range" },
        { [&] { t->changeAudioInput(0, -1); },
          "error on changeAudioInput: channel -1 out of range" },
        { [&] { t->changePanning(nan); }, "error on changePanning: invalid panning: nan" },
        { [&] { t->changeGain(inf); }, "error on changeGain: invalid gain: inf" },
        { [&] { t->changeGain(nan); }, "error on changeGain: invalid gain: nan" },
    };
    auto const kept = stored(1);
    for (auto const& r : rows) {
        // Cleared for each row, so the comparison below also fails if a call logs more than its
        // one line.
        logs.clear();
        auto const before = dispatched();
        r.call();
        settle();
        EXPECT_EQ(logs.texts(), std::vector<std::string>{ r.line });
        EXPECT_EQ(dispatched(), before) << r.line;
    }
    EXPECT_EQ(stored(1), kept);
    // Writing slot 1023 pads the list up to it, which makes 1023 + 1 = 1024 entries.
    t->changeAudioOutput(1023, 9);
    settle();
    EXPECT_EQ(stored(1).audio_outputs.size(), 1024u) << "the last slot is taken";
}

TEST_F(qml_tracks, move_takes_positions_in_the_order_before_the_move)
{
    // `to` names a gap in the old order. With tracks 1, 2, 3, move(0, 2) puts track 1 before track
    // 3 and gives 2, 1, 3, while move(0, 3) puts it at the end. So `to` may equal the track count,
    // but `from` may not.
    struct move_row
    {
        int from, to;
        std::vector<std::uint64_t> order; // empty: refused
    };
    std::vector<move_row> const rows{
        { 0, 2, { 2, 1, 3 } }, { 0, 3, { 2, 3, 1 } }, { 2, 0, { 3, 1, 2 } }, { 1, 1, { 1, 2, 3 } },
        { 0, 4, {} },          { 0, -1, {} },         { 3, 0, {} },          { -1, 0, {} },
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(fmt::format("move({}, {})", r.from, r.to));
        // Each row needs the order 1, 2, 3 to start from. The count is read after this, so opening
        // doesn't add to it.
        open();
        logs.clear();
        auto const before = dispatched();
        list().move(r.from, r.to);
        settle();
        std::vector<model::track_id> want;
        for (auto n : r.order.empty() ? std::vector<std::uint64_t>{ 1, 2, 3 } : r.order)
            want.push_back(tid(n));
        EXPECT_EQ(ids_of(current().track_order), want);
        if (r.order.empty()) {
            ASSERT_EQ(logs.texts().size(), 1u);
            // rfind with position 0 matches at the start only, so this tests the prefix and leaves
            // the rest of the message open.
            EXPECT_EQ(logs.texts()[0].rfind("error on move: index ", 0), 0u) << logs.texts()[0];
            EXPECT_EQ(dispatched(), before);
        } else {
            EXPECT_TRUE(logs.texts().empty());
        }
    }
}

TEST_F(qml_tracks, add_and_remove_act_on_the_list_and_a_removed_track_keeps_its_values)
{
    // Fetched before the removal, since the list has no row 2 afterwards; the checks below read
    // the removed track's last values through this pointer.
    auto t3 = row(2);
    logs.clear();
    auto before = dispatched();
    list().remove(QString{});
    settle();
    EXPECT_EQ(logs.texts(), std::vector<std::string>{ "can not remove track: " });
    EXPECT_EQ(dispatched(), before);

    list().remove(text_of(tid(3)));
    settle();
    EXPECT_EQ(dispatched() - before, 1u);
    EXPECT_EQ(list().rowCount(), 2);
    EXPECT_EQ(t3->name(), QStringLiteral("track 3"));
    EXPECT_EQ(t3->audioOutput1(), 0);
    // Comparing all tracks shows that a rename through the removed row neither brings track 3 back
    // nor touches another track.
    auto const kept = current().tracks;
    t3->changeName(QStringLiteral("ghost"));
    settle();
    EXPECT_EQ(current().tracks, kept);

    list().add();
    settle();
    EXPECT_EQ(list().rowCount(), 3);
}

} // namespace
} // namespace zan::qml
