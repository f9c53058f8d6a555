/*
 * Checks table, which keeps records in the order of a key read from the record: the id of a track,
 * or the pair that pick_key returns for a pick. Changes are made on values and on a builder, and
 * older tables are read again afterwards to show that they kept their records.
 */
#include "lib/persist/table.hpp"
#include "tests/lib/persist/helpers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zan::persist {
namespace {

// The defaults of name and gain are neither empty nor zero, so a record made for a missing key
// shows that they were applied.
struct track
{
    std::uint64_t id = 0;
    std::string name = "unnamed";
    float gain = 1.0f;
    bool operator==(const track&) const = default;
};

struct pick
{
    std::uint64_t region = 0;
    std::size_t index = 0;
    bool operator==(const pick&) const = default;
};

struct pick_key
{
    std::pair<std::uint64_t, std::size_t> operator()(const pick& p) const
    {
        return { p.region, p.index };
    }
};

TEST(table, update_of_a_missing_key_inserts_a_default_record_carrying_that_key)
{
    const table<track> t{ { 1, "drums", 0.5f } };
    const auto u = t.update(7, [](track x) {
        x.gain = 2.0f;
        return x;
    });
    EXPECT_EQ(u.size(), 2u);
    // The id comes from the key 7, the name from the member's default, and the gain from the
    // function.
    EXPECT_EQ(u.at(7), (track{ 7, "unnamed", 2.0f }));
    EXPECT_EQ(u.at(1).name, "drums");
    EXPECT_EQ(t.count(7), 0u);

    const auto renamed = u.update(1, [](track x) {
        x.name = "bass";
        return x;
    });
    EXPECT_EQ(renamed.at(1).name, "bass");
    EXPECT_EQ(u.at(1).name, "drums");
    EXPECT_EQ(u.update_if_exists(9, [](track x) { return x; }), u);
}

TEST(table, reads_insert_and_erase_by_key)
{
    const table<track> t = table<track>{}.insert({ 3, "c" }).insert({ 1, "a" }).insert({ 2, "b" });
    std::vector<std::uint64_t> ids;
    for (const auto& x : t)
        ids.push_back(x.id);
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{ 1, 2, 3 }));

    const auto replaced = t.insert({ 2, "b2" });
    EXPECT_EQ(replaced.size(), 3u);
    EXPECT_EQ(replaced.find(2)->name, "b2");
    EXPECT_EQ(t.find(2)->name, "b");
    EXPECT_EQ(t.find(4), nullptr);
    // Reading an absent key gives a plain default record, whose id is 0 and not the 4 asked for.
    EXPECT_EQ(t[4], track{});
    EXPECT_EQ(test::out_of_range_text([&] { (void)t.at(4); }), "key not found");
    EXPECT_EQ(t.erase(2).count(2), 0u);
    EXPECT_EQ(t.erase(9), t);
    EXPECT_EQ(t, (table<track>{ { 2, "b" }, { 1, "a" }, { 3, "c" } }));
}

TEST(table, records_keyed_by_a_key_function)
{
    auto b = table<pick, pick_key>{}.transient();
    // Four inserts leave three records, since { 5, 1 } comes twice. Region 2 is first in iteration
    // because pairs compare by region, then by index.
    b.insert({ 5, 1 });
    b.insert({ 5, 0 });
    b.insert({ 5, 1 });
    b.insert({ 2, 9 });
    const auto t = b.persistent();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t.begin()->region, 2u);
    EXPECT_EQ(t.count({ 5, 0 }), 1u);
    EXPECT_EQ(t.erase({ 5, 0 }).size(), 2u);
}

} // namespace
} // namespace zan::persist
