#include "model/timeline/region_choice.hpp"
#include "model/timeline/section_choice.hpp"
#include "tests/model/timeline/timeline_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

// The draws that make a timeline, against golden sequences worked out apart
// and against a literal re-implementation of their steps over the standard
// library's Mersenne Twister, whose output sequence the standard fixes.
namespace zan::model {
namespace {

using test::id;
using test::make_region;
using test::one_lane;

float canonical_float(std::mt19937& mt)
{
    return static_cast<float>(mt()) * 0x1p-32f;
}

// Candidates in section order, then the end; the first weight above the draw.
std::optional<std::size_t> reference_next(std::mt19937& mt, std::vector<float> const& weights)
{
    float sum = 0.0f;
    for (auto w : weights)
        sum += w;
    float r = sum * canonical_float(mt) + 0.0f;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        if (weights[i] > r)
            return i;
        r -= weights[i];
    }
    return std::nullopt;
}

struct old_style_entry
{
    std::uint64_t id;
    float probability;
    std::int32_t group;
};

std::uint32_t reference_uniform(std::mt19937& mt, std::uint32_t d)
{
    auto const mask = (std::uint32_t{ 1 } << std::bit_width(d)) - 1u;
    for (;;) {
        auto const v = static_cast<std::uint32_t>(mt()) & mask;
        if (v <= d)
            return v;
    }
}

// One lane of regions in old-style groups: shuffle, then one draw per entry
// whose group is not taken yet.
std::vector<std::uint64_t> reference_old_style(std::mt19937& mt, std::vector<old_style_entry> list)
{
    auto const n = list.size();
    if (n >= 2) {
        for (std::size_t k = 0; k + 1 < n; ++k) {
            auto const j = reference_uniform(mt, static_cast<std::uint32_t>(n - 1 - k));
            if (j != 0)
                std::swap(list[k], list[k + j]);
        }
    }
    std::vector<std::int32_t> taken;
    std::vector<std::uint64_t> chosen;
    for (auto const& e : list) {
        if (std::find(taken.begin(), taken.end(), e.group) != taken.end())
            continue;
        float const u100 = canonical_float(mt) * 100.0f + 0.0f;
        if (e.probability > u100) {
            chosen.push_back(e.id);
            if (e.group != 0)
                taken.push_back(e.group);
        }
    }
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

// Sections A, B, C; from A the weights 1, 2, 3 and 4 for the end.
class next_section_draws : public ::testing::Test
{
  protected:
    next_section_draws()
    {
        for (std::uint64_t n = 1; n <= 3; ++n)
            doc.add_section(n, 4.0);
        f = doc.add_form(1);
        auto const& order = doc.a.section_order;
        doc.transition(f, order[0], order[0], 1.0f);
        doc.transition(f, order[0], order[1], 2.0f);
        doc.transition(f, order[0], order[2], 3.0f);
        doc.transition(f, order[0], section_id{}, 4.0f);
    }

    // One letter per draw from A: the section chosen, '-' for the end.
    std::string draws(util::random_engine& engine, std::size_t count) const
    {
        auto const& order = doc.a.section_order;
        std::string letters;
        for (std::size_t i = 0; i < count; ++i) {
            auto const next = choose_next_section(engine, order, order[0], doc.a.forms.at(f), {});
            letters += next ? static_cast<char>('A' + (next->value.words[0] - 1)) : '-';
        }
        return letters;
    }

    test::document doc;
    form_id f;
};

TEST_F(next_section_draws, the_end_is_the_last_candidate)
{
    // Worked out apart: the end first would give "C-CC-CC-B--B--BCCCCC-CCC".
    auto engine = util::random_engine{};
    EXPECT_EQ(draws(engine, 24), "-B--B--B-CACBBC-----B---");
    auto seven = util::random_engine{ 7u };
    EXPECT_EQ(draws(seven, 24), "AB-CC--C-CCBCAACBACC---C");
}

TEST_F(next_section_draws, follow_the_reference_for_many_seeds)
{
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        auto engine = util::random_engine{ seed };
        auto mt = std::mt19937{ seed };
        std::string expected;
        for (int i = 0; i < 24; ++i) {
            auto const k = reference_next(mt, { 1.0f, 2.0f, 3.0f, 4.0f });
            expected += k && *k < 3 ? static_cast<char>('A' + *k) : '-';
        }
        ASSERT_EQ(draws(engine, 24), expected) << "seed " << seed;
        ASSERT_EQ(engine(), mt()) << "seed " << seed;
    }
}

std::string old_style_pass(util::random_engine& engine, lanes const& l)
{
    std::string ids;
    for (auto const& r : choose_regions(engine, l, {}, {}))
        ids += std::to_string(r.value.words[0]);
    return ids.empty() ? "-" : ids;
}

TEST(old_style_group_draws, the_shuffle_swaps_each_entry_with_a_later_one)
{
    // Four regions in old-style groups 1 to 4 at 10, 40, 70 and 95 percent:
    // the shuffle decides which draw each one meets. Worked out apart;
    // swapping entry k with entry j instead of k + j would give "34", "234",
    // "-", ... and no shuffle "24", "134", "4", ...
    auto const l = one_lane(1,
                            { make_region(1, 10, 1, true),
                              make_region(2, 40, 2, true),
                              make_region(3, 70, 3, true),
                              make_region(4, 95, 4, true) });
    auto engine = util::random_engine{};
    auto passes = std::vector<std::string>{};
    for (int i = 0; i < 12; ++i)
        passes.push_back(old_style_pass(engine, l));
    EXPECT_EQ(passes,
              (std::vector<std::string>{
                "4", "234", "3", "4", "4", "134", "34", "234", "34", "24", "134", "34" }));
}

TEST(old_style_group_draws, follow_the_reference_for_many_seeds)
{
    float const percents[] = { 10.0f, 35.0f, 60.0f, 85.0f, 100.0f, 50.0f };
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        // From two to six entries, some of them sharing a group.
        auto const n = 2 + seed % 5;
        auto list = std::vector<old_style_entry>{};
        auto regions = lane{};
        for (std::uint64_t i = 0; i < n; ++i) {
            auto const group = static_cast<std::int32_t>((i * seed) % 3 + 1);
            auto const percent = percents[(i + seed) % 6];
            list.push_back({ i + 1, percent, group });
            regions = regions.push_back(make_region(i + 1, percent, group, true));
        }
        auto const l = one_lane(1, regions);

        auto engine = util::random_engine{ seed };
        auto mt = std::mt19937{ seed };
        for (int pass = 0; pass < 8; ++pass) {
            auto const chosen = choose_regions(engine, l, {}, {});
            auto ids = std::vector<std::uint64_t>{};
            for (auto const& r : chosen)
                ids.push_back(r.value.words[0]);
            ASSERT_EQ(ids, reference_old_style(mt, list)) << "seed " << seed << " pass " << pass;
        }
        ASSERT_EQ(engine(), mt()) << "seed " << seed;
    }
}

} // namespace
} // namespace zan::model
