#pragma once

#include "lib/flux/event_loop.hpp"
#include "lib/flux/store.hpp"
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
#include <vector>

namespace zan::playback::test {

// The application's loop as far as renders see it. A test can hold the
// worker that makes the loop's n-th post from another thread, to act between
// two reports of a job.
class holding_loop final : public flux::event_loop
{
  public:
    void post(std::function<void()> task) override
    {
        inner_.post(std::move(task));
        if (inner_.in_loop_thread())
            return;
        auto lock = std::unique_lock{ mutex_ };
        if (++posts_ != hold_at_)
            return;
        held_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_; });
    }

    bool in_loop_thread() const override { return inner_.in_loop_thread(); }
    std::size_t run() { return inner_.run(); }

    void hold_at(int post) { hold_at_ = post; }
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
    flux::manual_event_loop inner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int posts_ = 0;
    int hold_at_ = 0;
    bool held_ = false;
    bool released_ = false;
};

// A worker pool and a messenger store on a loop of the test's thread, which
// keeps every messenger action it reduces.
struct render_harness
{
    explicit render_harness(std::size_t threads = 2)
      : workers{ threads }
    {
    }

    message_context context() const { return store.get_context(); }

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

    holding_loop loop;
    util::thread_pool_workers workers;
    std::vector<model::messenger_action> actions;
    flux::store<model::messenger_action, model::messenger, flux::ref<util::workers>> store{
        model::messenger{},
        [this](model::messenger m, model::messenger_action a) {
            actions.push_back(a);
            return model::update(std::move(m), std::move(a));
        },
        loop,
        flux::automatic_tag{},
        workers
    };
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
