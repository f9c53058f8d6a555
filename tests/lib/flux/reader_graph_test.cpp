#include "lib/flux/commit.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux/state.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <optional>
#include <random>
#include <vector>

namespace zan::flux {
namespace {

// The derivations the graph is made of; values stay small so that many
// recomputations give the same value and must notify nobody.
enum class kind
{
    root,
    map,
    with,
    filter
};

struct model_node
{
    kind k;
    int a = 0;
    std::size_t p1 = 0;
    std::size_t p2 = 0;
    int value = 0;
};

int mapped(int v, int a)
{
    return (v * a + 1) % 5;
}
int combined(int v1, int v2, int a)
{
    return (v1 + v2 * a) % 7;
}
std::optional<int> filtered(int v, int a)
{
    if (v % 3 == 0)
        return std::nullopt;
    return v + a;
}

// Random derivations over four roots, held by reader slots that are
// re-assigned, copied, nudged and dropped at random, with random commits.
// Every slot carries one watcher, added while it was still unbound; after
// each commit each watcher must have been called exactly when the value of the
// node its slot holds changed, with that value, as an independent
// recomputation of the whole graph says.
TEST(flux_reader_graph, watchers_see_exactly_the_changes_a_recomputation_finds)
{
    std::mt19937 rng{ 5 };
    constexpr std::size_t root_count = 4;
    constexpr std::size_t slot_count = 24;

    std::vector<state<int>> roots;
    std::vector<model_node> nodes;
    for (std::size_t r = 0; r < root_count; ++r) {
        roots.push_back(make_state(0));
        nodes.push_back({ kind::root });
    }
    std::array<reader<int>, slot_count> slots;
    std::array<std::optional<std::size_t>, slot_count> slot_node;
    std::array<std::vector<int>, slot_count> calls;
    for (std::size_t j = 0; j < slot_count; ++j)
        slots[j].watch([&calls, j](int v) { calls[j].push_back(v); });

    // A random source to derive from: a root or a bound slot.
    auto pick_source = [&]() -> std::pair<reader<int>, std::size_t> {
        for (;;) {
            const auto i = rng() % (root_count + slot_count);
            if (i < root_count)
                return { roots[i], i };
            const auto j = i - root_count;
            if (slot_node[j])
                return { slots[j], *slot_node[j] };
        }
    };

    auto expect_calls = [&](const std::vector<int>& before, int round) {
        for (std::size_t j = 0; j < slot_count; ++j) {
            std::vector<int> expected;
            if (slot_node[j] && nodes[*slot_node[j]].value != before[*slot_node[j]])
                expected.push_back(nodes[*slot_node[j]].value);
            ASSERT_EQ(calls[j], expected) << "slot " << j << " in round " << round;
            calls[j].clear();
        }
    };

    for (int round = 0; round < 3000; ++round) {
        const auto op = rng() % 10;
        const auto j = rng() % slot_count;
        if (op < 4) {
            // A new derivation replaces what slot j held.
            auto [r1, n1] = pick_source();
            auto [r2, n2] = pick_source();
            const int a = static_cast<int>(rng() % 4) + 1;
            model_node n{ static_cast<kind>(1 + rng() % 3), a, n1, n2 };
            const int v1 = nodes[n1].value;
            const int v2 = nodes[n2].value;
            switch (n.k) {
                case kind::map:
                    slots[j] = r1.map([a](int v) { return mapped(v, a); });
                    n.value = mapped(v1, a);
                    break;
                case kind::with:
                    slots[j] = with(r1, r2).map([a](int x, int y) { return combined(x, y, a); });
                    n.value = combined(v1, v2, a);
                    break;
                default:
                    slots[j] = r1.filter_map([a](int v) { return filtered(v, a); }, -1);
                    n.value = filtered(v1, a).value_or(-1);
            }
            nodes.push_back(n);
            slot_node[j] = nodes.size() - 1;
        } else if (op < 5) {
            const auto k = rng() % slot_count;
            if (slot_node[k]) {
                slots[j] = slots[k];
                slot_node[j] = slot_node[k];
            }
        } else if (op < 6) {
            if (slot_node[j]) {
                slots[j].nudge();
                ASSERT_EQ(calls[j], std::vector<int>{ nodes[*slot_node[j]].value })
                  << "nudged slot " << j << " in round " << round;
                calls[j].clear();
            }
        } else if (op < 7) {
            // Dropping a slot's value keeps its watcher for a later one.
            slots[j] = reader<int>{};
            slot_node[j].reset();
        }
        for (std::size_t k = 0; k < slot_count; ++k)
            ASSERT_TRUE(calls[k].empty()) << "binding calls no watcher; slot " << k;

        std::vector<int> before;
        for (auto& n : nodes)
            before.push_back(n.value);
        for (std::size_t r = 0; r < root_count; ++r)
            if (rng() % 2 == 0) {
                const int v = static_cast<int>(rng() % 6);
                roots[r].set(v);
                nodes[r].value = v;
            }
        commit(roots[0], roots[1], roots[2], roots[3]);
        for (auto& n : nodes) {
            const int v1 = nodes[n.p1].value;
            switch (n.k) {
                case kind::root:
                    break;
                case kind::map:
                    n.value = mapped(v1, n.a);
                    break;
                case kind::with:
                    n.value = combined(v1, nodes[n.p2].value, n.a);
                    break;
                case kind::filter:
                    n.value = filtered(v1, n.a).value_or(n.value);
            }
        }
        expect_calls(before, round);
    }
}

} // namespace
} // namespace zan::flux
