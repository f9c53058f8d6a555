#pragma once

#include "model/arrangement/arrangement.hpp"
#include "util/random_engine.hpp"
#include "util/uuid.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>
#include <utility>

namespace zan::model::test {

// Identifiers whose key order is the order of n.
template<typename Id>
Id id(std::uint64_t n)
{
    return Id{ util::uuid{ { n, 0 } } };
}

// How many outputs `after` is ahead of `before`; `limit` + 1 when it is not
// within `limit` outputs of it.
inline std::size_t outputs_between(util::random_engine before,
                                   util::random_engine const& after,
                                   std::size_t limit = 4096)
{
    for (std::size_t n = 0; n <= limit; ++n) {
        if (before == after)
            return n;
        before();
    }
    return limit + 1;
}

// An engine whose next output rounds to 2^32 as a float, found once by
// walking the default sequence.
inline util::random_engine engine_before_output_rounding_to_one()
{
    static auto const found = [] {
        auto probe = util::random_engine{};
        unsigned long long skipped = 0;
        while (probe() < 0xffffff80u)
            ++skipped;
        auto engine = util::random_engine{};
        engine.discard(skipped);
        return engine;
    }();
    return found;
}

inline region make_region(std::uint64_t n,
                          float probability,
                          std::int32_t group = 0,
                          bool pre_v7 = false,
                          std::uint64_t link = 0)
{
    auto r = region{};
    r.id = id<region_id>(n);
    r.probability = probability;
    r.group = { pre_v7, group };
    r.duration_raw = 0.5;
    r.start_time = static_cast<double>(n % 4);
    if (link)
        r.linked_region_id = id<region_id>(link);
    return r;
}

inline lanes one_lane(std::uint64_t track, lane regions)
{
    return lanes{ { id<track_id>(track), std::move(regions) } };
}

// Builds small documents: sections of a given length in beats, forms with
// start and transition weights.
struct document
{
    arrangement a;

    section_id add_section(std::uint64_t n,
                           audio::beats_t beats,
                           model::lanes regions = {},
                           std::optional<double> bpm = std::nullopt)
    {
        auto s = section{};
        s.id = id<section_id>(n);
        s.duration = beats;
        s.regions = std::move(regions);
        s.bpm = bpm;
        a.sections = a.sections.insert(s);
        a.section_order = a.section_order.push_back(s.id);
        return s.id;
    }

    form_id add_form(std::uint64_t n)
    {
        auto f = form{};
        f.id = id<form_id>(n);
        a.forms = a.forms.insert(f);
        a.form_order = a.form_order.push_back(f.id);
        if (a.current_form == form_id{})
            a.current_form = f.id;
        return f.id;
    }

    void start(form_id f, section_id s, float weight)
    {
        a.forms = a.forms.update(f, [&](form x) {
            x.start_probabilities = x.start_probabilities.set(s, weight);
            return x;
        });
    }

    void transition(form_id f, section_id from, section_id to, float weight)
    {
        a.forms = a.forms.update(f, [&](form x) {
            x.transition_probabilities = x.transition_probabilities.set({ from, to }, weight);
            return x;
        });
    }
};

// Sections a, b, c and x of 4 beats at 120 bpm (2 s), each with two
// ungrouped regions of 50 percent on one track.
class four_sections : public ::testing::Test
{
  protected:
    four_sections()
    {
        a = add(1);
        b = add(2);
        c = add(3);
        x = add(4);
    }

    section_id add(std::uint64_t n)
    {
        return doc.add_section(
          n, 4.0, one_lane(1, { make_region(n * 10, 50), make_region(n * 10 + 1, 50) }));
    }

    document doc;
    section_id a, b, c, x;
};

// Runs a call that a missing bound would keep going forever, and fails the
// whole test program at once rather than hang when it does not return.
template<typename F>
auto finishes(F&& f)
{
    auto task = std::packaged_task<decltype(f())()>{ std::forward<F>(f) };
    auto result = task.get_future();
    auto worker = std::thread{ std::move(task) };
    if (result.wait_for(std::chrono::minutes{ 3 }) != std::future_status::ready) {
        ADD_FAILURE() << "the call did not end";
        std::_Exit(EXIT_FAILURE);
    }
    worker.join();
    return result.get();
}

} // namespace zan::model::test
