#pragma once

#include "lib/flux/event_loop.hpp"
#include "lib/flux/store.hpp"
#include "model/timeline/timeline_state.hpp"
#include "playback/timeline_processor.hpp"
#include "tests/model/timeline/timeline_fixture.hpp"
#include "tests/playback/playback_fixture.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace zan::playback::test {

using model::test::id;

inline model::region_set regions(std::uint64_t n)
{
    return { id<model::region_id>(n) };
}

// What a follower keeps of one timeline stretch.
struct recorded_step
{
    playhead_step_t step;
    model::timeline_item item;
    model::timeline_choice choice;
    std::size_t index = 0;
};

struct timeline_follower_state
{
    std::shared_ptr<timeline_processor_state const> walker;
    std::vector<std::vector<recorded_step>> blocks;
};

inline void prepare(std::shared_ptr<timeline_follower_state> const&, audio::settings const&) {}

inline bool process(std::shared_ptr<timeline_follower_state> const& s, audio::context const& ctx)
{
    if (!s->walker)
        return false;
    auto& steps = s->blocks.emplace_back();
    step(*s->walker, ctx, [&](timeline_step_t t) {
        steps.push_back({ t.playhead_step, *t.item, *t.choice, t.index });
        return false;
    });
    return false;
}

struct timeline_follower : audio::processor<timeline_follower_state>
{
    using processor::processor;
    std::vector<recorded_step> const& last() const { return state()->blocks.back(); }
};

// Replaces the whole timeline state, as an edit of the arrangement would.
struct set_timeline
{
    model::timeline_state state;
};

using store_action = std::variant<model::timeline_state_action, set_timeline>;

// Contiguous items with the given ends, item k of section k + 1; the current
// choice of item k holds region 100 + k, the next one region 200 + k.
inline model::timeline_state timeline_of(std::vector<double> const& ends)
{
    auto t = model::timeline_state{};
    auto start = 0.0;
    for (std::size_t k = 0; k < ends.size(); ++k) {
        auto item = model::timeline_item{};
        item.section_id = id<model::section_id>(k + 1);
        item.start = start;
        item.end = ends[k];
        item.duration = (ends[k] - start) * 2.0;
        t.ids = t.ids.push_back(item.section_id);
        t.items = t.items.push_back(item);
        t.curr = t.curr.push_back(
          model::timeline_choice{ item.section_id, { id<model::region_id>(100 + k) } });
        t.next = t.next.push_back(
          model::timeline_choice{ item.section_id, { id<model::region_id>(200 + k) } });
        start = ends[k];
    }
    return t;
}

// A playhead, a timeline walker over a store with the real timeline reducer,
// and a follower. A cycle: engine commit (user closures, requests dispatched),
// store step (the answers travel back), one block.
struct walker_fixture : engine_fixture
{
    explicit walker_fixture(model::timeline_state initial,
                            model::playback_params p = {},
                            audio::settings s = block_settings())
      : engine_fixture{ std::move(s) }
      , params{ std::move(p) }
      , store{ std::move(initial),
               [this](model::timeline_state t, store_action a) {
                   if (auto set = std::get_if<set_timeline>(&a))
                       return set->state;
                   return model::update(
                     std::move(t), std::get<model::timeline_state_action>(std::move(a)), doc.a);
               },
               loop }
    {
        before.state()->walker = walker.state();
        start();
    }

    void cycle()
    {
        eng.commit();
        if (answer)
            store.step();
        backend.run(config->buffer_size);
    }

    std::vector<recorded_step> const& next_block()
    {
        cycle();
        auto const& mine = after.last();
        EXPECT_EQ(before.last().size(), mine.size()) << "followers disagree";
        return mine;
    }

    void set(model::timeline_state t)
    {
        store.dispatch(set_timeline{ std::move(t) });
        store.step();
    }

    // Durations of the expansions asked for, in order.
    std::vector<double> expansions() const
    {
        auto out = std::vector<double>{};
        for (auto const& r : requests)
            if (auto e = std::get_if<model::expand_timeline_state_action>(&r))
                out.push_back(e->duration);
        return out;
    }

    std::size_t rechoices() const
    {
        return static_cast<std::size_t>(
          std::count_if(requests.begin(), requests.end(), [](auto const& r) {
              return std::holds_alternative<model::rechoose_timeline_state_action>(r);
          }));
    }

    static model::playback_params no_expansion(model::playback_params p)
    {
        p.expand = false;
        return p;
    }

    // One section of 4 beats that follows itself for ever.
    static model::test::document endless_document()
    {
        auto d = model::test::document{};
        auto s = d.add_section(1, 4.0);
        auto f = d.add_form(1);
        d.start(f, s, 1.0f);
        d.transition(f, s, s, 1.0f);
        return d;
    }

    model::test::document doc = endless_document();
    // What the walker dispatched, as the store received it.
    std::vector<model::timeline_state_action> requests;
    // Off: the store holds its actions, so requests stay unanswered.
    bool answer = true;

    flux::manual_event_loop loop;
    flux::state<model::playback_params, flux::automatic_tag> params;
    flux::store<store_action, model::timeline_state> store;
    timeline_follower before{ eng };
    playhead_processor head{ eng, params };
    timeline_processor walker{ eng,
                               head,
                               flux::context<model::timeline_state_action>{
                                 [this](model::timeline_state_action a) {
                                     requests.push_back(a);
                                     return store.dispatch(std::move(a));
                                 },
                                 loop },
                               store,
                               store[&model::timeline_state::curr],
                               store[&model::timeline_state::next] };
    timeline_follower after{ eng, timeline_follower_state{ walker.state(), {} } };
};

} // namespace zan::playback::test
