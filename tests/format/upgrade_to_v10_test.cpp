/*
 * Checks the last steps to version 10 and the chain that joins them to the older ones. The step to
 * version 9 adds an arrangement id drawn from the arrangement's own engine, and the step to
 * version 10 adds a master chain whose equaliser and limiter are bypassed. The stored version
 * number is kept throughout, so it tells where the data came from, not which layout it has now.
 */
#include "format/json/read.hpp"
#include "format/upgrade_document.hpp"
#include "tests/format/older_versions_support.hpp"

#include <gtest/gtest.h>

using namespace zan;
using namespace zan::format;
using test::id;

namespace {

v8::document some_v8()
{
    v8::document d;
    d.version = { 8, 1, 0 };
    d.saved_with_composer_version = "build";
    d.arrangement.generator = util::random_engine{ 3u };
    d.arrangement.bpm = 95.0;
    d.arrangement.meta = { "a", "t" };
    d.arrangement.timeline.ids = { id<v2::section_id>(1) };
    d.editor.view.waveform_zoom = 3.0;
    return d;
}

} // namespace

TEST(upgrade_to_v10, version_8_gains_an_id_drawn_from_its_engine)
{
    auto const d = some_v8();
    auto const up = v9::upgrade(d);
    EXPECT_EQ(up.version, (version{ 8, 1, 0 }));
    EXPECT_EQ(up.saved_with_composer_version, "build");
    EXPECT_EQ(up.editor, d.editor);
    auto engine = util::random_engine{ 3u };
    EXPECT_EQ(up.arrangement.id, v9::arrangement_id::generate(engine));
    auto advanced = util::random_engine{ 3u };
    // One identifier takes four engine outputs.
    advanced.discard(4);
    EXPECT_EQ(up.arrangement.generator, advanced);
    // The draw moved the engine, so the old one is put back before comparing. The cast limits the
    // comparison to the version-8 base, which must be otherwise unchanged.
    auto without_id = up.arrangement;
    without_id.generator = d.arrangement.generator;
    EXPECT_EQ(static_cast<v8::arrangement const&>(without_id), d.arrangement);
    EXPECT_EQ(v9::upgrade(d), up);
}

TEST(upgrade_to_v10, version_9_gains_exactly_the_bypassed_master_chain)
{
    auto const d = v9::upgrade(some_v8());
    auto const up = v10::upgrade(d);
    persist::map<std::string, double> const bypass{ { "global_bypass", 1.0 } };
    EXPECT_EQ(up.arrangement.master_chain.equaliser.values, bypass);
    EXPECT_EQ(up.arrangement.master_chain.limiter.values, bypass);
    // Filling a fresh version-10 document by hand and comparing it whole catches a changed field
    // that single checks would miss.
    auto expected = v10::document{};
    expected.version = d.version;
    expected.saved_with_composer_version = d.saved_with_composer_version;
    expected.editor = d.editor;
    static_cast<v8::arrangement&>(expected.arrangement) = d.arrangement;
    // The two versions have their own id types, so the bare value is wrapped anew.
    expected.arrangement.id = v10::arrangement_id{ d.arrangement.id.value };
    expected.arrangement.master_chain = up.arrangement.master_chain;
    EXPECT_EQ(up, expected);
}

TEST(upgrade_to_v10, the_chain_runs_every_step_from_the_stored_version)
{
    // Version 3: 6 s at 60 bpm is 6 beats; through every step to version 10.
    v3::document d;
    d.version = { 3, 0, 1 };
    d.arrangement.tempo = 60.0f;
    v3::section s;
    s.id = id<v2::section_id>(1);
    s.duration = { 6.0 };
    s.start_probability = 1.0f;
    d.arrangement.sections = { s };
    d.editor.timeline.ids = { s.id };
    d.editor.view.grid_division = 2;
    d.editor.selection = v3::cursor{ {}, { 2.0 } };
    auto const up = upgrade_document<v10::document>(d, "");
    EXPECT_EQ(up.version, (version{ 3, 0, 1 }));
    auto const& a = up.arrangement;
    EXPECT_EQ(a.bpm, 60.0);
    EXPECT_EQ(a.sections.at(s.id).duration, 6.0);
    EXPECT_EQ(a.timeline.ids, d.editor.timeline.ids);
    ASSERT_EQ(a.forms.size(), 1u);
    // The section's start weight now sits in the form made by the version-6 step.
    EXPECT_EQ(a.forms.begin()->start_probabilities.at(s.id), 1.0f);
    EXPECT_FALSE(a.id.is_nil());
    EXPECT_EQ(a.master_chain.limiter.values.at("global_bypass"), 1.0);
    EXPECT_EQ(up.editor.view.grid_division, (v7::grid{ 8, { 0, 0 } }));
    // 2 s at 60 bpm is 2 beats.
    EXPECT_EQ(std::get<v8::cursor>(up.editor.selection).time, (v8::time_pos{ {}, 0, 2.0 }));
    // Two draws of one identifier each: the form's, then the arrangement's.
    auto advanced = d.arrangement.generator;
    advanced.discard(8);
    EXPECT_EQ(a.generator, advanced);

    // A version-10 document runs no step, so nothing is added.
    v10::document current;
    current.version = { 10, 2, 0 };
    EXPECT_EQ(upgrade_document<v10::document>(current, ""), current);
}
