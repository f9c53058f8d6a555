#include "playback/timeline_processor.hpp"

#include "lib/flux/commit.hpp"
#include "playback/release.hpp"
#include "util/log.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

namespace zan::playback {

namespace {

using audio::frames_t;
using rt_context = audio::communicator::rt_context;
using user_context = audio::communicator::user_context;
using state_ptr = std::shared_ptr<timeline_processor_state>;

// Built before any audio runs, so the tail never constructs one there.
model::timeline_item const default_item{};
model::timeline_choice const default_choice{};

model::timeline_item const& at_or_last_or_default(model::timeline_items const& items, std::size_t i)
{
    if (i < items.size())
        return items[i];
    return items.empty() ? default_item : items.back();
}

// The choices are one per item; should a reader ever hand over fewer, a
// missing choice plays nothing rather than reading past the end.
model::timeline_choice const& choice_at(model::timeline_choices const& choices,
                                        std::size_t i,
                                        bool or_last)
{
    if (i < choices.size())
        return choices[i];
    return or_last && !choices.empty() ? choices.back() : default_choice;
}

// User thread: once the dispatch is processed, `answered` runs on the
// real-time thread.
template<typename Action, typename Answered>
flux::future dispatch_request(state_ptr const& s,
                              user_context user,
                              Action action,
                              Answered answered)
{
    auto done = flux::future{};
    try {
        done = s->context.dispatch(std::move(action));
    } catch (std::exception const& e) {
        // Left pending: the request is given up after a second and sent again.
        logging::error("timeline request failed: {}", e.what());
        return flux::make_promise(s->context.loop()).second;
    }
    return done.then([s, user, answered] { user.send_rt([s, answered] { answered(*s); }); });
}

// What a forward walk from item 0 reaches: the first item ending after t. The
// items lie in time order, so bisection finds it without reading them all.
std::size_t first_ending_after(model::timeline_items const& items, double t)
{
    std::size_t lo = 0;
    std::size_t hi = items.size();
    while (lo < hi) {
        auto const mid = lo + (hi - lo) / 2;
        if (items[mid].end <= t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Whether a choice held by both differs.
bool choices_differ(model::timeline_choices const& a, model::timeline_choices const& b)
{
    auto const n = std::min(a.size(), b.size());
    auto x = a.begin();
    auto y = b.begin();
    for (std::size_t k = 0; k < n; ++k, ++x, ++y)
        if (!(*x == *y))
            return true;
    return false;
}

void on_wrap(state_ptr const& s, rt_context rt)
{
    if (!s->playhead->params.dynamic)
        return;
    replace(s->curr, s->next, rt);
    if (!s->rechoose_pending)
        request_rechoose_timeline(s, rt);
}

// First index in [0, n) for which `past` fails, with `past` true for a prefix.
template<class Past>
std::size_t first_not(std::size_t n, Past past)
{
    std::size_t lo = 0;
    while (n > 0) {
        auto const half = n / 2;
        if (past(lo + half)) {
            lo += half + 1;
            n -= half + 1;
        } else {
            n = half;
        }
    }
    return lo;
}

// Binary search, so that a seek on the real-time thread costs the same over a
// long timeline as a short one.
void search_index(timeline_processor_state& s, double position)
{
    auto const& items = s.items;
    auto const n = items.size();
    auto i = first_not(n, [&](std::size_t k) { return items[k].end <= position; });
    // Past the end there is no item at the index: take the last one.
    if (i >= n)
        i = n == 0 ? 0 : n - 1;
    // In a gap before item i: the item that started last before the position.
    if (i > 0 && items[i].start > position) {
        auto const started =
          first_not(i, [&](std::size_t k) { return items[k].start <= position; });
        i = started == 0 ? 0 : started - 1;
    }
    s.index.store(i, std::memory_order_relaxed);
}

} // namespace

bool step(timeline_processor_state const& state,
          audio::context const& ctx,
          util::function_ref<bool(timeline_step_t)> g)
{
    auto const items = state.items;
    auto choices = state.curr;
    auto i = state.index.load(std::memory_order_relaxed);
    auto const& head = *state.playhead;
    auto const dynamic = head.params.dynamic;
    auto changed =
      head.status == play_status::playing && (state.choices_changed || state.item_changed);
    auto const rate = static_cast<std::int64_t>(ctx.sample_rate);

    return step(head, ctx, [&](playhead_step_t p) {
        if (p.kind == step_kind::looped && dynamic)
            choices = state.next;
        auto k = p.kind;
        auto search = k != step_kind::continued;
        if (changed && p.start != 0.0) {
            changed = false;
            search = true;
            k = step_kind::jumped;
        }
        if (p.frames <= 0)
            return false;

        auto o = p.offset;
        auto m = p.frames;
        auto cur = p.start;
        auto acc = false;
        if (k == step_kind::idle) {
            i = 0;
        } else {
            if (search)
                i = first_ending_after(items, cur);
            while (i < items.size()) {
                auto const& item = items[i];
                if (item.end <= cur) {
                    ++i;
                    continue;
                }
                if (item.start > cur)
                    break;
                auto e = p.end;
                auto n = m;
                if (p.end > item.end) {
                    e = item.end;
                    n = frames_t::from_time(e - cur, rate);
                }
                auto const f = std::clamp<std::int64_t>(n, 1, m);
                acc = g({ { o, f, cur, e, k },
                          &item,
                          &choice_at(choices, i, false),
                          i,
                          items,
                          choices }) ||
                      acc;
                o += f;
                m -= f;
                cur = e;
                if (m <= 0)
                    return acc;
            }
        }
        auto const& item = at_or_last_or_default(items, i);
        auto const& choice = choice_at(choices, i, true);
        return g({ { o, m, cur, p.end, k }, &item, &choice, i, items, choices }) || acc;
    });
}

void prepare(std::shared_ptr<timeline_processor_state> const&, audio::settings const&) {}

bool process(std::shared_ptr<timeline_processor_state> const& s, audio::context const& ctx)
{
    auto const rt = ctx.rt;
    s->now = ctx.time;
    if (s->expand_pending && s->now - s->expand_sent >= 1.0)
        s->expand_pending = false;
    if (s->rechoose_pending && s->now - s->rechoose_sent >= 1.0)
        s->rechoose_pending = false;

    if (s->item_changed || s->choices_changed)
        rt.send_rt([s] {
            s->item_changed = false;
            s->choices_changed = false;
        });

    // One closure each for the wrap and the index, however many stretches the
    // block has: a loop of a few frames would otherwise flood the queue.
    auto wrapped = false;
    auto last_index = std::optional<std::size_t>{};
    auto const played = step(*s, ctx, [&](timeline_step_t t) {
        wrapped = wrapped || t.playhead_step.kind == step_kind::looped;
        last_index = t.index;
        return t.playhead_step.kind != step_kind::idle;
    });
    if (wrapped)
        rt.send_rt([s](rt_context rt) { on_wrap(s, rt); });
    if (last_index)
        rt.send_rt([s, i = *last_index] { s->index.store(i, std::memory_order_relaxed); });

    auto const& head = *s->playhead;
    auto const p = head.position;
    if (!played)
        rt.send_rt([s, p] { search_index(*s, p); });

    auto const& params = head.params;
    auto const last = s->items.empty() ? 0.0 : s->items.back().end;
    auto const ahead = std::max(2.0 * static_cast<double>(ctx.step_frames) / ctx.sample_rate, 1.0);
    auto const loop_reached =
      params.loop_enabled && last + 0.001 > params.loop_start_time + params.loop_duration;
    // A far move asks for one horizon past the end at a time: the store
    // would otherwise generate the whole distance in one step, and stop at
    // its section limit with the timeline done for good.
    if (head.status != play_status::stopped && params.expand && !s->done && !loop_reached &&
        last <= p + ahead)
        request_expand_timeline(s, rt, std::min(p + ahead, last + expansion_horizon));
    return false;
}

void request_expand_timeline(std::shared_ptr<timeline_processor_state> const& s,
                             rt_context rt,
                             double until)
{
    if (s->expand_pending)
        return;
    s->expand_pending = true;
    s->expand_sent = s->now;
    auto const& params = s->playhead->params;
    auto const options = model::timeline_generation_options{
        params.repeat, params.repeat_on_end, params.random_form, false
    };
    rt.send_user([s, until, options](user_context user) {
        dispatch_request(s,
                         user,
                         model::expand_timeline_state_action{ until, options },
                         [](timeline_processor_state& s) { s.expand_pending = false; });
    });
}

void request_rechoose_timeline(std::shared_ptr<timeline_processor_state> const& s, rt_context rt)
{
    request_rechoose_timeline(s, rt, flux::promise{});
}

void request_rechoose_timeline(std::shared_ptr<timeline_processor_state> const& s,
                               rt_context rt,
                               flux::promise done)
{
    s->rechoose_pending = true;
    s->rechoose_sent = s->now;
    rt.send_user([s, done = std::move(done)](user_context user) {
        s->rechoose_answer = dispatch_request(
          s, user, model::rechoose_timeline_state_action{}, [](timeline_processor_state& s) {
              s.rechoose_pending = false;
          });
        s->rechoose_answer.then([done] { done.set(); });
    });
}

timeline_processor::timeline_processor(audio::engine& e,
                                       playhead_processor const& playhead,
                                       flux::context<model::timeline_state_action> context,
                                       flux::reader<model::timeline_state> timeline_,
                                       flux::reader<model::timeline_choices> curr_,
                                       flux::reader<model::timeline_choices> next_)
  : processor{ e,
               std::make_shared<audio::detail::state_object<timeline_processor_state>>(
                 std::move(context),
                 playhead.state(),
                 timeline_->items,
                 curr_.get(),
                 next_.get(),
                 // Taken at once: a timeline that is already done must not be
                 // asked to grow until it changes.
                 timeline_->done) }
  , timeline{ std::move(timeline_) }
  , items{ timeline[&model::timeline_state::items] }
  , curr{ std::move(curr_) }
  , next{ std::move(next_) }
  , done{ timeline[&model::timeline_state::done] }
  , index{ [s = state()] { return s->index.load(std::memory_order_relaxed); } }
{
    auto const s = state();
    auto const user = this->user();
    auto seen = std::make_shared<model::timeline_items>(items.get());
    items.watch(
      [s, user, seen, at = flux::reader<std::size_t>{ index }](model::timeline_items const& fresh) {
          auto const i = at.get();
          auto const changed = at_or_last_or_default(*seen, i) != at_or_last_or_default(fresh, i);
          *seen = fresh;
          user.send_rt([s, changed, fresh](rt_context rt) mutable {
              // Two commits may come before one block: an earlier change must
              // not be forgotten because a later one was elsewhere.
              s->item_changed = s->item_changed || changed;
              replace(s->items, std::move(fresh), rt);
          });
      });
    curr.watch([s, user](model::timeline_choices const& fresh) {
        user.send_rt([s, fresh](rt_context rt) mutable {
            if (s->curr == fresh) {
                rt.send_async([unused = std::move(fresh)] {});
                return;
            }
            // Choices appended with an expansion change nothing that plays.
            if (choices_differ(s->curr, fresh))
                s->choices_changed = true;
            replace(s->curr, std::move(fresh), rt);
        });
    });
    next.watch([s, user](model::timeline_choices const& fresh) {
        user.send_rt([s, fresh](rt_context rt) mutable { replace(s->next, std::move(fresh), rt); });
    });
    done.watch([s, user](bool value) { user.send_rt([s, value] { s->done = value; }); });
}

flux::future timeline_processor::rechoose()
{
    auto [promise, future] = flux::make_promise(state()->context.loop());
    user().send_rt([s = state(), promise = std::move(promise)](rt_context rt) mutable {
        s->index.store(0, std::memory_order_relaxed);
        replace(s->curr, s->next, rt);
        if (!s->rechoose_pending) {
            request_rechoose_timeline(s, rt, std::move(promise));
            return;
        }
        // Answered together with the re-choice already travelling, which
        // reached the user thread before this does.
        rt.send_user([s, promise = std::move(promise)] {
            s->rechoose_answer.then([promise] { promise.set(); });
        });
    });
    return future;
}

void timeline_processor::commit()
{
    flux::commit(index);
}

} // namespace zan::playback
