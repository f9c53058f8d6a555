/*
 * Checks how a context for a wide action type narrows to its sub-variants or to fewer
 * dependencies, and how effects written for a narrow type run on the wide one. The fixture's root
 * context turns each action into a string naming the alternatives it was wrapped in, so tests
 * compare paths instead of nested variants. Separate tests look at the future dispatch returns, at
 * an empty context and at posts from another thread.
 */
#include "lib/flux/context.hpp"
#include "lib/flux/effect.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace zan::flux {
namespace {

// A three-level action tree: root holds mid, mid holds leaf.
struct leaf
{
    int value;
};
struct side
{};
struct other
{
    std::string text;
};
using mid = std::variant<side, leaf>;
using root = std::variant<other, mid>;

// What reached the root, spelt out as the path of alternatives.
std::string path(const root& r)
{
    if (auto o = std::get_if<other>(&r))
        return "other:" + o->text;
    auto& m = std::get<mid>(r);
    if (std::holds_alternative<side>(m))
        return "mid/side";
    return "mid/leaf:" + std::to_string(std::get<leaf>(m).value);
}

class flux_context : public ::testing::Test
{
  protected:
    // Declared before top, which is constructed with it.
    manual_event_loop loop;
    std::vector<std::string> received;
    context<root> top{ [this](root r) { received.push_back(path(r)); }, loop };
};

TEST_F(flux_context, narrowed_contexts_wrap_actions_into_their_alternatives)
{
    context<leaf> to_leaf = top;
    context<mid> to_mid = top;
    context<leaf> via_mid = to_mid;
    context<actions<other, leaf>> several = top;

    to_leaf.dispatch(leaf{ 1 });
    to_mid.dispatch(side{});
    to_mid.dispatch(leaf{ 2 });
    via_mid.dispatch(leaf{ 3 });
    several.dispatch(other{ "x" });
    several.dispatch(leaf{ 4 });
    top.dispatch(leaf{ 5 });

    EXPECT_EQ(received,
              (std::vector<std::string>{ "mid/leaf:1",
                                         "mid/side",
                                         "mid/leaf:2",
                                         "mid/leaf:3",
                                         "other:x",
                                         "mid/leaf:4",
                                         "mid/leaf:5" }));
}

TEST_F(flux_context, effect_over_a_sub_variant_converts_to_the_root_effect)
{
    effect<leaf> narrow = [](const context<leaf>& ctx) { ctx.dispatch(leaf{ 9 }); };
    effect<root> wide = narrow;
    wide(top);
    auto both = sequence(
      narrow, effect<root>{ [](const context<root>& ctx) { ctx.dispatch(other{ "wide" }); } });
    static_assert(std::is_same_v<decltype(both), effect<root>>);
    both(top);
    // Widening an empty effect must give an empty one, not a callable wrapped around nothing.
    // Calling it is still allowed and returns a future that is not valid.
    effect<root> nothing = effect<mid>{ noop };
    EXPECT_FALSE(nothing);
    EXPECT_FALSE(nothing(top).valid());
    EXPECT_EQ(received, (std::vector<std::string>{ "mid/leaf:9", "mid/leaf:9", "other:wide" }));
}

TEST_F(flux_context, dispatch_returns_the_future_of_the_dispatch_function)
{
    auto [done, pending] = make_promise(loop);
    // The dispatch function hands back the pending future whatever the action, so what f reports
    // depends on done alone, even through a copied context.
    context<leaf> ctx{ [pending = pending](leaf) { return pending; }, loop };
    auto f = context<leaf>{ ctx }.dispatch(leaf{ 1 });
    EXPECT_FALSE(f.ready());
    done.set();
    EXPECT_TRUE(f.ready());
}

TEST_F(flux_context, empty_context_refuses_to_dispatch)
{
    context<leaf> empty;
    EXPECT_THROW(empty.dispatch(leaf{ 1 }), std::logic_error);
}

struct workers
{
    int jobs = 0;
};
struct dirs
{
    std::string path;
};

TEST_F(flux_context, narrowing_keeps_a_subset_of_the_dependencies)
{
    workers pool;
    context<root, ref<workers>, opt<dirs>> wide{
        [](root) {}, loop, deps<ref<workers>, opt<dirs>>{ pool, std::nullopt }
    };
    context<leaf, ref<workers>> narrow = wide;
    // The narrowed context refers to the same object, so this write lands in pool itself.
    narrow.get<workers>().jobs = 3;
    EXPECT_EQ(pool.jobs, 3);
    // Narrowing to an optional dependency that was given as nullopt succeeds; it is get that
    // throws.
    context<leaf, opt<dirs>> missing = wide;
    EXPECT_THROW(missing.get<dirs>(), std::runtime_error);
}

TEST_F(flux_context, loop_accepts_posts_from_other_threads)
{
    int ran = 0;
    std::thread worker{ [ctx = top, &ran] { ctx.loop().post([&ran] { ++ran; }); } };
    worker.join();
    // The worker has finished by now, so zero means that post only queued the task. The later run
    // executes both posts and returns their number.
    EXPECT_EQ(ran, 0);
    top.loop().post([&ran] { ++ran; });
    EXPECT_EQ(loop.run(), 2u);
    EXPECT_EQ(ran, 2);
}

} // namespace
} // namespace zan::flux
