/*
 * Checks lenses as pairs of get and set, where set returns the whole with one part replaced. The
 * at_or lens is tried on a std::map, a container with its own set, a table with update and a
 * vector. The two frozen types offer just enough members for those cases. Composed lenses then
 * reach through nested structs and an optional.
 */
#include "lib/flux/lenses.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zan::flux {
namespace {

// Persistent containers return a new container from set; a minimal stand-in.
struct frozen_map
{
    using key_type = int;
    std::map<int, std::string> items;
    const std::string* find(int k) const
    {
        auto it = items.find(k);
        return it == items.end() ? nullptr : &it->second;
    }
    frozen_map set(int k, std::string v) const
    {
        auto copy = *this;
        copy.items[k] = std::move(v);
        return copy;
    }
};

// A table keeps records that carry their own key and offers update-or-insert.
struct record
{
    int id = 0;
    std::string name;
};
struct frozen_table
{
    using key_type = int;
    std::map<int, record> items;
    const record* find(int k) const
    {
        auto it = items.find(k);
        return it == items.end() ? nullptr : &it->second;
    }
    template<typename F>
    frozen_table update(int k, F f) const
    {
        auto copy = *this;
        auto found = find(k);
        // An absent key gives f a blank record that already carries k, so update also inserts. The
        // pointer found refers to this table and not to the copy, so inserting into the copy
        // cannot disturb it.
        copy.items[k] = f(found ? *found : record{ k, "" });
        return copy;
    }
};

TEST(flux_lenses, at_or_reads_the_element_or_the_fallback_and_writes_it)
{
    auto at1 = lenses::at_or(1, std::string{ "none" });
    auto at5 = lenses::at_or(5, std::string{ "none" });
    std::map<int, std::string> m{ { 1, "one" } };
    EXPECT_EQ(at1.get(m), "one");
    EXPECT_EQ(at5.get(m), "none");
    EXPECT_EQ(at5.set(m, "five").at(5), "five");

    frozen_map f{ { { 1, "one" } } };
    EXPECT_EQ(at1.get(f), "one");
    EXPECT_EQ(at5.get(f), "none");
    EXPECT_EQ(at1.set(f, "uno").items.at(1), "uno");

    frozen_table t{ { { 1, { 1, "one" } } } };
    auto record2 = lenses::at_or(2, record{ 0, "none" });
    EXPECT_EQ(record2.get(t).name, "none");
    EXPECT_EQ(record2.set(t, record{ 2, "two" }).items.at(2).name, "two");

    std::vector<int> v{ 10, 20 };
    auto second = lenses::at_or(1, 0);
    auto past_end = lenses::at_or(2, -1);
    // A negative index must be caught before it is used as an unsigned one, where -1 would become
    // a huge position.
    auto negative = lenses::at_or(-1, -1);
    EXPECT_EQ(second.get(v), 20);
    EXPECT_EQ(past_end.get(v), -1);
    EXPECT_EQ(negative.get(v), -1);
    EXPECT_EQ(second.set(v, 7), (std::vector<int>{ 10, 7 }));
    // Index 2 is one past the two elements, and writing there returns the vector unchanged instead
    // of growing it.
    EXPECT_EQ(past_end.set(v, 7), v);
}

struct inner
{
    int n = 0;
};
struct outer
{
    inner in;
    std::optional<int> maybe;
};

TEST(flux_lenses, composed_member_lenses_reach_nested_fields)
{
    auto n = lenses::attr(&outer::in) | lenses::attr(&inner::n);
    outer o{ { 3 }, std::nullopt };
    EXPECT_EQ(n.get(o), 3);
    EXPECT_EQ(n.set(o, 4).in.n, 4);

    auto maybe = lenses::attr(&outer::maybe) | lenses::value_or(-1);
    EXPECT_EQ(maybe.get(o), -1);
    // Writing through value_or fills the optional, which was empty before.
    EXPECT_EQ(maybe.set(o, 2).maybe, 2);
}

} // namespace
} // namespace zan::flux
