#include "lib/persist/flex_vector.hpp"
#include "lib/persist/map.hpp"
#include "lib/persist/set.hpp"
#include "lib/persist/table.hpp"
#include "lib/persist/vector.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <compare>
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace zan::persist {
namespace {

struct copy_failure : std::exception
{};

// While armed, one copy in seven throws, at points a seeded engine picks.
struct copy_thrower
{
    std::mt19937 rng{ 7 };
    bool armed = false;
    int thrown = 0;

    void maybe_throw()
    {
        if (armed && rng() % 7 == 0) {
            ++thrown;
            throw copy_failure{};
        }
    }
};

copy_thrower& thrower()
{
    static copy_thrower t;
    return t;
}

// An element whose copy may throw. It owns heap memory, so a half-made,
// moved-from or freed element left inside a container is read as a crash
// under the address sanitizer rather than passing unnoticed.
struct fragile
{
    int id = 0;
    std::unique_ptr<int> payload = std::make_unique<int>(0);

    fragile() = default;
    explicit fragile(int v)
      : id(v)
      , payload(std::make_unique<int>(v))
    {
    }
    fragile(const fragile& o)
      : id(o.id)
    {
        thrower().maybe_throw();
        payload = std::make_unique<int>(*o.payload);
    }
    fragile(fragile&&) noexcept = default;
    fragile& operator=(const fragile& o)
    {
        fragile copy(o);
        return *this = std::move(copy);
    }
    fragile& operator=(fragile&&) noexcept = default;

    // The value, checked to be whole.
    int value() const
    {
        EXPECT_EQ(*payload, id);
        return id;
    }
    friend bool operator==(const fragile& a, const fragile& b) { return a.value() == b.value(); }
    friend std::strong_ordering operator<=>(const fragile& a, const fragile& b)
    {
        return a.value() <=> b.value();
    }
};

// Runs op with throwing copies armed; true when it threw one.
template<class F>
bool throws_copy(F&& op)
{
    thrower().armed = true;
    try {
        op();
    } catch (const copy_failure&) {
        thrower().armed = false;
        return true;
    }
    thrower().armed = false;
    return false;
}

// Updates a value through its rvalue overloads, as code building a value in
// a chain of calls does; the same calls as on a builder.
template<class V>
struct by_rvalue
{
    V& v;

    template<class... A>
    void push_back(A&&... a)
    {
        v = std::move(v).push_back(std::forward<A>(a)...);
    }
    template<class... A>
    void push_front(A&&... a)
    {
        v = std::move(v).push_front(std::forward<A>(a)...);
    }
    template<class... A>
    void set(A&&... a)
    {
        v = std::move(v).set(std::forward<A>(a)...);
    }
    template<class... A>
    void insert(A&&... a)
    {
        v = std::move(v).insert(std::forward<A>(a)...);
    }
    template<class... A>
    void erase(A&&... a)
    {
        v = std::move(v).erase(std::forward<A>(a)...);
    }
    template<class... A>
    void update(A&&... a)
    {
        v = std::move(v).update(std::forward<A>(a)...);
    }
    template<class... A>
    void update_if_exists(A&&... a)
    {
        v = std::move(v).update_if_exists(std::forward<A>(a)...);
    }
    std::size_t size() const { return v.size(); }
};

template<class C>
std::vector<int> contents(const C& c)
{
    std::vector<int> out;
    for (const auto& x : c) {
        if constexpr (requires { x.second; }) {
            out.push_back(x.first);
            out.push_back(x.second.value());
        } else {
            out.push_back(x.value());
        }
    }
    return out;
}

std::vector<int> contents(const std::vector<int>& model)
{
    return model;
}

std::vector<int> contents(const std::map<int, int>& model)
{
    std::vector<int> out;
    for (auto [k, v] : model) {
        out.push_back(k);
        out.push_back(v);
    }
    return out;
}

// Runs random updates on a value, in turns through its rvalue overloads and
// through a builder over it. step(rng, target, model) draws one update, calls
// it on the target and, when that returned, applies it to the model. After
// every call the value must equal the model: updated when the call returned,
// as it was before when a copy threw.
template<class Value, class Model, class Step>
void run(Step&& step, int steps)
{
    std::mt19937 rng{ 11 };
    Value value;
    Model model;
    const int thrown_before = thrower().thrown;
    for (int i = 0; i < steps; i += 100) {
        if (i % 200 == 0) {
            by_rvalue<Value> target{ value };
            for (int j = 0; j < 100; ++j) {
                step(rng, target, model);
                ASSERT_EQ(contents(value), contents(model)) << "after rvalue update " << i + j;
            }
        } else {
            auto builder = value.transient();
            value = {};
            for (int j = 0; j < 100; ++j) {
                step(rng, builder, model);
                ASSERT_EQ(contents(builder), contents(model)) << "after builder update " << i + j;
            }
            value = std::move(builder).persistent();
        }
    }
    EXPECT_GT(thrower().thrown - thrown_before, steps / 20) << "copies did throw";
}

// Calls update on the target with throwing copies armed; on return applies
// the same change to the model.
template<class Update, class Apply>
void attempt(Update&& update, Apply&& apply)
{
    if (!throws_copy(update))
        apply();
}

TEST(exception_safety, flex_vector_updates_in_place_keep_the_value_when_a_copy_throws)
{
    auto step = [](std::mt19937& rng, auto& v, std::vector<int>& m) {
        const fragile x(static_cast<int>(rng() % 1000));
        const auto at = rng();
        switch (rng() % 6) {
            case 0:
            case 1:
                attempt([&] { v.push_back(x); }, [&] { m.push_back(x.id); });
                break;
            case 2:
                attempt([&] { v.push_front(x); }, [&] { m.insert(m.begin(), x.id); });
                break;
            case 3:
                attempt([&] { v.insert(at % (m.size() + 1), x); },
                        [&] { m.insert(m.begin() + at % (m.size() + 1), x.id); });
                break;
            case 4:
                if (!m.empty())
                    attempt([&] { v.erase(at % m.size()); },
                            [&] { m.erase(m.begin() + at % m.size()); });
                break;
            default:
                if (!m.empty())
                    attempt([&] { v.set(at % m.size(), x); }, [&] { m[at % m.size()] = x.id; });
        }
    };
    run<flex_vector<fragile>, std::vector<int>>(step, 6000);
}

// Joins and splits copy the elements of the leaves they cut or merge: a throw
// part way leaves the operands as they were and frees what was made (the
// leak checker of the address sanitizer build sees the rest).
TEST(exception_safety, flex_vector_joins_and_splits_leave_their_operands_when_a_copy_throws)
{
    std::mt19937 rng{ 3 };
    flex_vector<fragile> v;
    std::vector<int> model;
    for (int i = 0; i < 3000; ++i) {
        v = std::move(v).push_back(fragile(i));
        model.push_back(i);
    }
    const int thrown_before = thrower().thrown;
    for (int step = 0; step < 600; ++step) {
        const auto n = model.size();
        const auto i = rng() % (n + 1);
        const auto j = rng() % (n + 1);
        const auto lo = std::min(i, j);
        const auto hi = std::max(i, j);
        const fragile x(-step);
        std::vector<int> expected;
        std::function<flex_vector<fragile>()> op;
        switch (rng() % 4) {
            case 0:
                expected.assign(model.begin() + static_cast<long>(hi), model.end());
                expected.insert(
                  expected.end(), model.begin(), model.begin() + static_cast<long>(lo));
                op = [&] { return v.drop(hi) + v.take(lo); };
                break;
            case 1:
                expected = model;
                expected.erase(expected.begin() + static_cast<long>(lo),
                               expected.begin() + static_cast<long>(hi));
                op = [&] { return v.erase(lo, hi); };
                break;
            case 2:
                expected = model;
                expected.insert(expected.begin() + static_cast<long>(i), x.id);
                op = [&] { return v.insert(i, x); };
                break;
            default:
                expected = model;
                expected.insert(expected.end(),
                                model.begin() + static_cast<long>(lo),
                                model.begin() + static_cast<long>(hi));
                op = [&] { return v + v.drop(lo).take(hi - lo); };
        }
        const auto before = v;
        flex_vector<fragile> result;
        const bool threw = throws_copy([&] { result = op(); });
        ASSERT_EQ(contents(before), model) << "step " << step;
        ASSERT_EQ(contents(v), model) << "step " << step;
        if (threw)
            continue;
        ASSERT_TRUE(result.valid());
        ASSERT_EQ(contents(result), expected) << "step " << step;
        if (expected.size() < 6000 && expected.size() > 500) {
            v = result;
            model = expected;
        }
    }
    EXPECT_GT(thrower().thrown - thrown_before, 100) << "copies did throw";
}

// Copies kept now and then share the tail, so later appends claim its slots
// or copy it while it grows as well as filling slots the value owns alone.
TEST(exception_safety, vector_appends_and_sets_keep_the_value_when_a_copy_throws)
{
    std::vector<std::pair<vector<fragile>, std::vector<int>>> kept;
    auto step = [&kept](std::mt19937& rng, auto& v, std::vector<int>& m) {
        const fragile x(static_cast<int>(rng() % 1000));
        const auto at = rng();
        switch (rng() % 8) {
            case 0:
                if constexpr (requires { v.persistent(); })
                    kept.emplace_back(v.persistent(), m);
                else
                    kept.emplace_back(v.v, m);
                break;
            case 1:
                if (!m.empty())
                    attempt([&] { v.set(at % m.size(), x); }, [&] { m[at % m.size()] = x.id; });
                break;
            default:
                attempt([&] { v.push_back(x); }, [&] { m.push_back(x.id); });
        }
    };
    run<vector<fragile>, std::vector<int>>(step, 6000);
    for (const auto& [v, m] : kept)
        ASSERT_EQ(contents(v), m);
}

TEST(exception_safety, map_updates_in_place_keep_the_value_when_a_copy_throws)
{
    auto step = [](std::mt19937& rng, auto& v, std::map<int, int>& m) {
        const int k = static_cast<int>(rng() % 300);
        const fragile x(static_cast<int>(rng() % 1000));
        switch (rng() % 4) {
            case 0:
                attempt([&] { v.set(k, x); }, [&] { m[k] = x.id; });
                break;
            case 1:
                attempt([&] { v.erase(k); }, [&] { m.erase(k); });
                break;
            case 2:
                attempt([&] { v.update(k, [](const fragile& f) { return fragile(f.id + 1); }); },
                        [&] { ++m[k]; });
                break;
            default:
                attempt([&] { v.update_if_exists(k, [&](const fragile&) { return x; }); },
                        [&] {
                            if (auto it = m.find(k); it != m.end())
                                it->second = x.id;
                        });
        }
    };
    run<map<int, fragile>, std::map<int, int>>(step, 6000);
}

void sorted_insert(std::vector<int>& m, int id)
{
    auto at = std::lower_bound(m.begin(), m.end(), id);
    if (at == m.end() || *at != id)
        m.insert(at, id);
}

TEST(exception_safety, set_updates_in_place_keep_the_value_when_a_copy_throws)
{
    auto step = [](std::mt19937& rng, auto& v, std::vector<int>& m) {
        const fragile x(static_cast<int>(rng() % 500));
        if (rng() % 3 != 0)
            attempt([&] { v.insert(x); }, [&] { sorted_insert(m, x.id); });
        else
            attempt([&] { v.erase(x); }, [&] { std::erase(m, x.id); });
    };
    run<set<fragile>, std::vector<int>>(step, 6000);
}

struct by_id
{
    const int& operator()(const fragile& f) const { return f.id; }
};

TEST(exception_safety, table_updates_in_place_keep_the_value_when_a_copy_throws)
{
    auto step = [](std::mt19937& rng, auto& v, std::vector<int>& m) {
        const int k = static_cast<int>(rng() % 300);
        const int to = static_cast<int>(rng() % 300);
        const fragile x(k);
        switch (rng() % 4) {
            case 0:
            case 1:
                attempt([&] { v.insert(x); }, [&] { sorted_insert(m, k); });
                break;
            case 2:
                attempt([&] { v.erase(k); }, [&] { std::erase(m, k); });
                break;
            default:
                // Moves the record to another key when it is there.
                attempt(
                  [&] { v.update_if_exists(k, [to](const fragile&) { return fragile(to); }); },
                  [&] {
                      if (std::find(m.begin(), m.end(), k) == m.end())
                          return;
                      std::erase(m, k);
                      sorted_insert(m, to);
                  });
        }
    };
    run<table<fragile, by_id>, std::vector<int>>(step, 6000);
}

} // namespace
} // namespace zan::persist
