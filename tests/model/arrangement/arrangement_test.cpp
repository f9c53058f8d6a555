/*
 * Pins down what makes two arrangements equal and which fields the field visitor reports. Helpers
 * build tracks and sections from fixed ids, so two separate builds differ only where a test wants
 * them to. The containers are persistent: insert, set, update and push_back return a new
 * container, which has to be assigned back to the field to take effect. The equality tests pair a
 * value with a copy, a rebuild or a slightly changed version, and the last tests check field names
 * and track defaults.
 */
#include "model/arrangement/arrangement.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace zan::model {
namespace {

// NaN is unequal even to itself, so a comparison that really reads this value reports a
// difference. That makes it visible whether equality looked inside or stopped at shared storage.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// The id depends on n alone, with 7 as its fixed second half, so equal n gives equal tracks in
// different tables. The update of track 2 further down finds it by { 2, 7 }.
track numbered_track(std::uint64_t n)
{
    return track{ .id = track_id{ util::uuid{ { n, 7 } } }, .name = "track " + std::to_string(n) };
}

// A section whose one region has a NaN probability, built the same way each
// time from fixed ids.
section section_with_nan_region()
{
    auto r = region{};
    r.id = region_id{ util::uuid{ { 1, 1 } } };
    r.probability = nan;
    auto s = section{};
    s.id = section_id{ util::uuid{ { 2, 2 } } };
    s.name = "intro";
    s.regions = s.regions.set(track_id{ util::uuid{ { 3, 3 } } }, lane{ r });
    return s;
}

TEST(arrangement_values, copies_sharing_storage_are_equal_even_with_nan)
{
    auto const s = section_with_nan_region();
    auto const copy = s;
    EXPECT_EQ(copy, s);

    auto a = arrangement{};
    a.sections = a.sections.insert(s);
    auto b = a;
    // Changing bpm and putting the old value back leaves the sections of b sharing storage with
    // those of a. The two must therefore still be equal, although a NaN sits inside.
    b.bpm = 90.0;
    b.bpm = a.bpm;
    EXPECT_EQ(b, a);
}

TEST(arrangement_values, separately_built_values_with_nan_differ)
{
    // Both calls use the same ids, name and probability, so the NaN alone can make the results
    // differ.
    auto const s = section_with_nan_region();
    auto const rebuilt = section_with_nan_region();
    EXPECT_NE(s, rebuilt);
    // Comparing the two regions directly shows that the difference starts there and is carried up
    // through the lane, the section and the arrangement.
    EXPECT_NE(s.regions.at(track_id{ util::uuid{ { 3, 3 } } })[0],
              rebuilt.regions.at(track_id{ util::uuid{ { 3, 3 } } })[0]);

    auto a = arrangement{};
    a.sections = a.sections.insert(s);
    auto b = arrangement{};
    b.sections = b.sections.insert(rebuilt);
    EXPECT_NE(a, b);
}

TEST(arrangement_values, table_insertion_order_does_not_matter)
{
    auto a = arrangement{};
    auto b = arrangement{};
    for (std::uint64_t n : { 1, 2, 3 })
        a.tracks = a.tracks.insert(numbered_track(n));
    // The same three tracks go in as 3, 1, 2 instead of 1, 2, 3. Equality must depend on the
    // contents and not on how the table was built up.
    for (std::uint64_t n : { 3, 1, 2 })
        b.tracks = b.tracks.insert(numbered_track(n));
    EXPECT_EQ(a, b);

    // The ids in both tables still match after this change, so the inequality proves that the
    // tracks themselves are compared and not just their keys.
    b.tracks = b.tracks.update(track_id{ util::uuid{ { 2, 7 } } }, [](track t) {
        t.panning = -0.5f;
        return t;
    });
    EXPECT_NE(a, b);
}

TEST(arrangement_values, generator_state_is_part_of_equality)
{
    auto a = arrangement{};
    auto b = a;
    // Drawing a number advances the generator's state, so b moves one step ahead of a. The same
    // single draw on a brings both back to the same state.
    b.generator();
    EXPECT_NE(a, b);
    a.generator();
    EXPECT_EQ(a, b);
}

TEST(arrangement_values, every_field_takes_part_in_equality)
{
    auto const base = arrangement{};
    // Each lambda captures nothing, so it converts to a plain function pointer, and changes one
    // field to something other than its default. The generator is left to the test above.
    auto const changes = std::vector<void (*)(arrangement&)>{
        [](arrangement& a) {
            a.id = arrangement_id{ util::uuid{ { 1, 0 } } };
        },
        [](arrangement& a) { a.meta.track_title = "t"; },
        [](arrangement& a) { a.bpm = 121; },
        [](arrangement& a) { a.signature.beat_unit = 8; },
        [](arrangement& a) { a.master_gain = 0.5f; },
        [](arrangement& a) { a.master_panning = 0.5f; },
        [](arrangement& a) { a.audio_files = a.audio_files.set({}, audio_file_path{}); },
        [](arrangement& a) { a.sections = a.sections.insert(section{}); },
        [](arrangement& a) { a.forms = a.forms.insert(form{}); },
        [](arrangement& a) { a.tracks = a.tracks.insert(track{}); },
        [](arrangement& a) { a.audio_file_order = a.audio_file_order.push_back(audio_file_id{}); },
        [](arrangement& a) { a.track_order = a.track_order.push_back(track_id{}); },
        [](arrangement& a) { a.section_order = a.section_order.push_back(section_id{}); },
        [](arrangement& a) { a.form_order = a.form_order.push_back(form_id{}); },
        [](arrangement& a) { a.timeline = a.timeline.push_back(section_id{}); },
        [](arrangement& a) {
            a.current_form = form_id{ util::uuid{ { 1, 0 } } };
        },
        [](arrangement& a) {
            // A limiter reset is a real change even on a new chain, because it stores a bypass
            // value of 1.
            a.master_chain = update(
              a.master_chain, device::limiter_action{ device::reset_limiter_params_action{} });
        },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // Starting from a new copy of base keeps the changes from piling up, so a failure points
        // to the one field whose index is printed.
        auto changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base) << "change " << i;
    }
}

TEST(arrangement_values, fields_are_visited_in_stored_order)
{
    auto names = std::vector<std::string>{};
    // The visitor takes the value as auto because the fields have different types. Names are
    // copied into strings, so the list doesn't depend on the lifetime of the views.
    for_each_field(arrangement{},
                   [&](std::string_view name, auto const&) { names.emplace_back(name); });
    EXPECT_EQ(names,
              (std::vector<std::string>{ "id",
                                         "generator",
                                         "meta",
                                         "bpm",
                                         "signature",
                                         "master_gain",
                                         "master_panning",
                                         "audio_files",
                                         "tracks",
                                         "forms",
                                         "sections",
                                         "audio_file_order",
                                         "track_order",
                                         "section_order",
                                         "form_order",
                                         "timeline",
                                         "current_form",
                                         "master_chain" }));

    // Without clearing, front and size would still count the arrangement's names collected above.
    names.clear();
    for_each_field(region{}, [&](std::string_view name, auto const&) { names.emplace_back(name); });
    EXPECT_EQ(names.front(), "id");
    EXPECT_EQ(names.back(), "mute");
    EXPECT_EQ(names.size(), 12u);
}

TEST(arrangement_values, default_track_has_unity_gain_and_first_stereo_pair)
{
    auto const t = track{};
    EXPECT_TRUE(t.id.is_nil());
    EXPECT_EQ(t.name, "");
    EXPECT_EQ(t.gain, 1.0f);
    EXPECT_EQ(t.panning, 0.0f);
    EXPECT_EQ(t.audio_outputs, (channel_list{ 0, 1 }));
    EXPECT_EQ(t.audio_inputs, (channel_list{ 0, 1 }));
}

} // namespace
} // namespace zan::model
