#pragma once

#include "lib/flux/event_loop.hpp"
#include "lib/flux/store.hpp"
#include "model/app/render.hpp"
#include "model/app_state/messenger.hpp"
#include "playback/render.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/playback/standalone_fixture.hpp"
#include "util/thread_pool_workers.hpp"

#include <sndfile.h>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace zan::playback::test {

// Holds the job that makes the n-th report, right after the report, to act
// between two reports of a job.
class report_hold
{
  public:
    // Worker threads.
    void reported()
    {
        auto lock = std::unique_lock{ mutex_ };
        if (++reports_ != hold_at_)
            return;
        held_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_; });
    }

    void hold_at(int report) { hold_at_ = report; }
    void wait_until_held()
    {
        auto lock = std::unique_lock{ mutex_ };
        changed_.wait(lock, [&] { return held_; });
    }
    void release()
    {
        auto lock = std::unique_lock{ mutex_ };
        released_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int reports_ = 0;
    int hold_at_ = 0;
    bool held_ = false;
    bool released_ = false;
};

// The renders and the messages, as the composer's store holds them.
struct render_model
{
    model::renders renders;
    model::messenger messenger;
};
using render_harness_action = std::variant<model::render_action, model::messenger_action>;
using render_harness_effect =
  flux::effect<render_harness_action, flux::ref<util::workers>, flux::opt<model::file_renderer>>;

// A worker pool rendering with this layer's file renderer, and a store of
// the renders and messages on a loop of the test's thread, which keeps every
// messenger action it reduces. A request renders `document` with `editor`
// (its timeline, selection and playback parameters) over `cache`.
struct render_harness
{
    explicit render_harness(std::size_t threads = 2)
      : workers{ threads }
    {
    }

    // Waits for every job, then applies their reports.
    void finish()
    {
        workers.join();
        loop.run();
    }

    std::vector<model::message> messages() const
    {
        auto found = std::vector<model::message>{};
        for (auto const& a : actions)
            if (auto const* m = std::get_if<model::message>(&a))
                found.push_back(*m);
        return found;
    }

    // This layer's renderer, holding where the test says.
    model::file_renderer held_renderer()
    {
        return { [this](model::render_job const& job,
                        std::function<void(model::render_report)> const& report,
                        util::cancellation_token const& token) {
            render_file(
              job,
              [&](model::render_report r) {
                  report(std::move(r));
                  hold.reported();
              },
              token);
        } };
    }

    flux::manual_event_loop loop;
    report_hold hold;
    util::thread_pool_workers workers;
    std::vector<model::messenger_action> actions;
    model::arrangement document;
    model::editor editor;
    model::audio_cache cache;
    flux::store<render_harness_action,
                render_model,
                flux::ref<util::workers>,
                flux::opt<model::file_renderer>>
      store{ render_model{},
             [this](render_model m,
                    render_harness_action a) -> std::pair<render_model, render_harness_effect> {
                 if (auto const* shown = std::get_if<model::messenger_action>(&a)) {
                     actions.push_back(*shown);
                     auto [next, effect] = model::update(std::move(m.messenger), *shown);
                     m.messenger = std::move(next);
                     return { std::move(m), render_harness_effect{ std::move(effect) } };
                 }
                 auto [next, effect] = model::update(std::move(m.renders),
                                                     std::get<model::render_action>(a),
                                                     document,
                                                     editor,
                                                     cache);
                 m.renders = std::move(next);
                 return { std::move(m), render_harness_effect{ std::move(effect) } };
             },
             loop,
             flux::automatic_tag{},
             workers,
             held_renderer() };
};

inline audio::settings render_settings()
{
    auto s = audio::settings{};
    s.channels = 2;
    s.sample_rate = rate;
    s.bit_depth = 16;
    return s;
}

// A file read back through libsndfile, one vector per channel.
struct read_file
{
    explicit read_file(std::string const& path)
    {
        auto info = SF_INFO{};
        auto* file = sf_open(path.c_str(), SFM_READ, &info);
        if (!file)
            return;
        auto samples = std::vector<float>(static_cast<std::size_t>(info.frames * info.channels));
        sf_readf_float(file, samples.data(), info.frames);
        sf_close(file);
        frames = info.frames;
        channels.assign(static_cast<std::size_t>(info.channels), {});
        for (std::size_t k = 0; k < samples.size(); ++k)
            channels[k % channels.size()].push_back(samples[k]);
    }

    std::int64_t frames = -1;
    std::vector<std::vector<float>> channels;
};

// The first frame of the channel above silence, -1 for none.
inline std::int64_t first_sounding_frame(std::vector<float> const& channel)
{
    for (std::size_t k = 0; k < channel.size(); ++k)
        if (std::abs(channel[k]) > 1e-6f)
            return static_cast<std::int64_t>(k);
    return -1;
}

} // namespace zan::playback::test
