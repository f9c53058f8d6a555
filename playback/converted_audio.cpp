/*
 * Keeps a copy of the audio cache in which decoded audio is at the engine's rate, converting on a
 * worker thread. refresh compares the source with records_, posts a job for each new need and
 * publishes the result; commit notices a new rate or finished jobs, has take_results store them in
 * the records, and refreshes again. The worker's mutex guards its queue, its results and its
 * flags, while the records belong to the user thread. convert_cache does the same work in place,
 * without the thread.
 */
#include "playback/converted_audio.hpp"

#include "audio/engine.hpp"
#include "audio/resample.hpp"
#include "util/log.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace zan::playback {

namespace {

// Compares where the samples are stored, not their values, so the cost does not grow with the
// length. Equal samples stored elsewhere count as different audio.
bool same_audio(audio::stereo_buffer const& a, audio::stereo_buffer const& b)
{
    return a.left.samples.data() == b.left.samples.data() &&
           a.right.samples.data() == b.right.samples.data() && a.frames() == b.frames() &&
           a.left.sample_rate == b.left.sample_rate;
}

} // namespace

bool needs_conversion(audio::stereo_buffer const& b, int rate)
{
    // rate_ is 0 until commit has seen a running engine, so up to then nothing qualifies.
    return rate > 0 && b.left.sample_rate > 0 && b.left.sample_rate != rate && b.frames() > 0;
}

model::audio_cache convert_cache(
  model::audio_cache cache,
  persist::map<model::audio_file_id, model::audio_file_path> const& ids,
  int rate,
  audio::resampling_type quality)
{
    for (auto const& [id, unused] : ids) {
        auto const* entry = cache.entries.find(id);
        auto const* b = entry ? std::get_if<audio::stereo_buffer>(&entry->data) : nullptr;
        if (!b || !needs_conversion(*b, rate))
            continue;
        // Built in full before entries is replaced, because entry and b point into the old map.
        auto converted =
          model::audio_cache_entry{ entry->path, audio::resample(*b, rate, quality) };
        cache.entries = cache.entries.set(id, std::move(converted));
    }
    return cache;
}

void prepare(std::shared_ptr<converted_audio_state> const& state, audio::settings const& s)
{
    state->sample_rate = s.sample_rate;
    state->quality = s.resampling;
}

bool process(std::shared_ptr<converted_audio_state> const&, audio::context const&)
{
    return false;
}

// One thread that converts the files asked for, one at a time, in order. It
// shares the worker, so that a player going away need not wait for the file
// being converted: the thread finishes it, finds itself told to quit, and
// ends on its own.
struct converted_audio::worker : std::enable_shared_from_this<worker>
{
    struct job
    {
        model::audio_file_id id;
        audio::stereo_buffer from;
        int rate = 0;
        audio::resampling_type quality = audio::resampling_type::fast;
    };
    struct result
    {
        // The request travels back with its result, so that take_results can tell whether it is
        // still wanted.
        job request;
        audio::stereo_buffer converted;
        std::string error;
    };

    void stop()
    {
        {
            auto lock = std::lock_guard{ mutex };
            quit = true;
            // Drops what has not been started; a file in progress is still finished.
            jobs.clear();
        }
        changed.notify_all();
        if (thread.joinable())
            thread.detach();
    }

    // Under the lock. The thread starts with the first job: a render whose
    // audio is already at its rate never starts it.
    void post(job j)
    {
        jobs.push_back(std::move(j));
        // The thread's own shared pointer keeps the worker, its mutex and its queue alive after
        // the player has let go.
        if (!thread.joinable())
            thread = std::thread{ [self = shared_from_this()] { self->run(); } };
        changed.notify_all();
    }

    void run()
    {
        auto lock = std::unique_lock{ mutex };
        for (;;) {
            changed.wait(lock, [&] { return quit || !jobs.empty(); });
            if (quit)
                return;
            auto done = result{ std::move(jobs.front()), {}, {} };
            jobs.pop_front();
            // Set under the same lock as the pop. Otherwise wait could see an empty queue and an
            // idle worker while a file is still being converted.
            busy = true;
            // Converting without the lock lets the user thread post jobs and commit meanwhile.
            lock.unlock();
            try {
                done.converted =
                  audio::resample(done.request.from, done.request.rate, done.request.quality);
            } catch (std::exception const& e) {
                // An exception leaving the thread function would end the program, so it is handed
                // over as text.
                done.error = e.what();
            }
            lock.lock();
            // Stored before busy is cleared and under one lock, so whoever wakes in wait finds the
            // result there.
            results.push_back(std::move(done));
            busy = false;
            changed.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<job> jobs;
    std::vector<result> results;
    bool busy = false;
    bool quit = false;
    std::thread thread;
};

converted_audio::converted_audio(audio::engine& e, flux::reader<model::audio_cache> source_)
  : processor{ e }
  , source{ std::move(source_) }
  , worker_{ std::make_shared<worker>() }
  , converted_{ source.get() }
  , cache{ converted_ }
{
    source.watch([this](model::audio_cache const&) { refresh(); });
    // Catches an engine that is already running: its rate differs from the initial 0, so the audio
    // already in the cache is converted now.
    commit();
}

converted_audio::~converted_audio()
{
    worker_->stop();
}

void converted_audio::commit()
{
    // A stopped engine keeps what it was converted for: a restart at the same
    // rate, as after a device change, converts nothing again.
    auto const s = state();
    auto const running = get_engine()->running();
    auto const rate = running ? s->sample_rate.load() : rate_;
    auto const quality = running ? s->quality.load() : quality_;
    // After a stop at 48000 Hz and a restart at 48000 Hz nothing differs and the records stand; a
    // restart at 44100 Hz triggers a refresh.
    auto const changed = rate != rate_ || quality != quality_;
    rate_ = rate;
    quality_ = quality;
    // The lock is released before take_results, which locks the same non-recursive mutex.
    auto const arrived = [&] {
        auto lock = std::lock_guard{ worker_->mutex };
        return !worker_->results.empty();
    }();
    if (arrived)
        take_results();
    if (arrived || changed)
        refresh();
}

void converted_audio::wait()
{
    {
        auto lock = std::unique_lock{ worker_->mutex };
        worker_->changed.wait(lock, [&] { return worker_->jobs.empty() && !worker_->busy; });
    }
    // Outside the lock, as commit takes it too. If the rate has changed, this commit may post new
    // jobs, and those are not waited for.
    commit();
}

void converted_audio::take_results()
{
    auto done = std::vector<worker::result>{};
    {
        // The swap keeps the lock short; the results are sorted out without it.
        auto lock = std::lock_guard{ worker_->mutex };
        std::swap(done, worker_->results);
    }
    for (auto& r : done) {
        auto const found = records_.find(r.request.id);
        if (found == records_.end())
            continue;
        auto& record = found->second;
        // A result for audio or a rate given up meanwhile is dropped.
        if (!same_audio(record.from, r.request.from) || record.rate != r.request.rate ||
            record.quality != r.request.quality)
            continue;
        if (r.error.empty()) {
            record.converted = std::make_shared<audio::stereo_buffer const>(std::move(r.converted));
            continue;
        }
        // The error stays in the record, so refresh shows it and does not try the same audio, rate
        // and quality again.
        record.error = "could not convert to " + std::to_string(record.rate) + " Hz: " + r.error;
        logging::error("audio conversion failed: {}", record.error);
    }
}

void converted_audio::refresh()
{
    auto const& in = source.get();
    auto out = in;
    auto kept = std::unordered_map<model::audio_file_id, record>{};
    auto fresh = std::vector<worker::job>{};
    for (auto const& [id, entry] : in.entries) {
        auto const* b = std::get_if<audio::stereo_buffer>(&entry.data);
        if (!b || !needs_conversion(*b, rate_))
            continue;
        auto found = records_.find(id);
        auto& r = kept[id];
        if (found != records_.end() && same_audio(found->second.from, *b) &&
            found->second.rate == rate_ && found->second.quality == quality_) {
            // Covers finished, failed and still pending conversions alike, so none of them is
            // asked for twice.
            r = std::move(found->second);
        } else {
            r = record{ *b, rate_, quality_, nullptr, {} };
            fresh.push_back({ id, *b, rate_, quality_ });
        }
        auto data = r.converted       ? model::audio_data{ *r.converted }
                    : r.error.empty() ? model::audio_data{ model::audio_data_loading{} }
                                      : model::audio_data{ model::audio_data_error{ r.error } };
        out.entries = out.entries.set(id, model::audio_cache_entry{ entry.path, std::move(data) });
    }
    // Files that left the cache or need no conversion lose their records here. The filter below
    // relies on the new records to recognise outdated jobs.
    records_ = std::move(kept);
    {
        auto lock = std::lock_guard{ worker_->mutex };
        // Jobs for audio that left the cache or for another rate are not worth doing.
        std::erase_if(worker_->jobs, [&](worker::job const& j) {
            auto const r = records_.find(j.id);
            return r == records_.end() || !same_audio(r->second.from, j.from) ||
                   r->second.rate != j.rate || r->second.quality != j.quality;
        });
        // Posted under the lock still held, as post requires, and after the filter has cleared the
        // queue of outdated jobs.
        for (auto& j : fresh)
            worker_->post(std::move(j));
    }
    converted_.set(std::move(out));
}

} // namespace zan::playback
