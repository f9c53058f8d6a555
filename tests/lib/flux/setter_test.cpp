/*
 * Checks two ways to turn a read-only flux reader into something that can be written. Writes go to
 * a lambda that records them in dispatched, and deliver() later plays the store by putting the
 * last recorded value into source and committing it. The gap between the two steps tells the
 * setters apart: one shows a write during that gap, the other waits for the source.
 */
#include "lib/flux/commit.hpp"
#include "lib/flux/setter.hpp"
#include "lib/flux/state.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zan::flux {
namespace {

struct params
{
    int start = 0;
    bool loop = false;
    bool operator==(const params&) const = default;
};

// The source stands for a store: writes reach it only through "dispatches".
class flux_setter : public ::testing::Test
{
  protected:
    state<params> source = make_state(params{});
    std::vector<params> dispatched;
    std::vector<int> starts;

    void deliver()
    {
        // Needs at least one recorded write, since back() on an empty vector is undefined.
        source.set(dispatched.back());
        commit(source);
    }
};

TEST_F(flux_setter, write_through_shows_writes_at_once_and_follows_the_source_again)
{
    auto shown =
      write_through(reader<params>{ source }, [this](params p) { dispatched.push_back(p); });
    auto start = shown[&params::start];
    start.watch([this](int v) { starts.push_back(v); });

    start.set(5);
    shown[&params::loop].set(true);
    EXPECT_EQ(shown.get(), (params{ 5, true })) << "the second write builds on the first";
    EXPECT_EQ(starts, std::vector<int>{ 5 }) << "the watcher ran before set returned";

    // Dispatch and notification are separate: this third write is recorded, but the shown value is
    // still { 5, true }, so the watcher stays silent.
    start.set(5);
    EXPECT_EQ(dispatched.size(), 3u) << "an unchanged write still dispatches";
    EXPECT_EQ(starts, std::vector<int>{ 5 });

    deliver();
    EXPECT_EQ(starts, std::vector<int>{ 5 }) << "the store caught up: nothing changed";
    // A value that was not written through shown: it replaces what the earlier writes left there,
    // in both fields.
    source.set(params{ 9, false });
    commit(source);
    EXPECT_EQ(shown.get(), (params{ 9, false }));
    EXPECT_EQ(starts, (std::vector<int>{ 5, 9 }));
}

TEST_F(flux_setter, with_setter_shows_only_what_the_source_gives)
{
    auto c = with_setter(reader<params>{ source }, [this](params p) { dispatched.push_back(p); });
    c[&params::start].set(3);
    EXPECT_EQ(c.get().start, 0);
    deliver();
    EXPECT_EQ(c.get().start, 3);
}

} // namespace
} // namespace zan::flux
