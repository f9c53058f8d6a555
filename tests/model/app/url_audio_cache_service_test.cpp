/*
 * Checks a service that loads audio by path and keeps what it fetched from URLs for a maximum age.
 * The fixture supplies both of the service's outside inputs: a fetch function that makes a tone
 * from the URL and counts its calls, and a clock that moves when a test changes `now`. Tests tell
 * a cache hit from a miss by the fetch count and by the captured log lines, so none of them has to
 * sleep or reach a network.
 */
#include "model/app/url_audio_cache_service.hpp"

#include "audio/audio_file.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/zip_writer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zan::model {
namespace {

using namespace std::chrono_literals;
using testing::ThrowsMessage;

// A ramp that starts again every 64 frames. With amplitude 0.5 it peaks at 0.5 * 63 / 64, about
// 0.492, so 16-bit samples hold it without clipping.
audio::stereo_buffer tone_of(std::size_t frames, float amplitude)
{
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i)
        samples[i] = amplitude * static_cast<float>(i % 64) / 64.0f;
    return audio::stereo_buffer::from_mono(
      { persist::array<float>(samples.begin(), samples.end()), 48000 });
}

std::string wav_bytes(const audio::stereo_buffer& audio)
{
    audio::settings format;
    format.device = ".wav";
    // The same rate that tone_of() gives its buffer, so the frame count a test asks for is the one
    // it expects back after decoding.
    format.sample_rate = 48000;
    format.bit_depth = 16;
    return audio::save_file_content(audio, format);
}

class url_audio_cache_service_test : public testing::Test
{
  protected:
    // Each URL answers with its own tone; the call count is kept per URL.
    url_audio_cache_service::fetch_t counting_fetch()
    {
        return [this](const std::string& url) {
            std::lock_guard lock{ mutex };
            // Counted before the throw below, so that failed attempts show up in fetched() too.
            ++fetches[url];
            if (url.find("broken") != std::string::npos)
                throw std::runtime_error{ "connection refused" };
            return wav_bytes(tone_of(480 + url.size(), 0.5f));
        };
    }
    int fetched(const std::string& url)
    {
        // The subscript below inserts a zero for a URL that was not fetched, so calling this makes
        // `fetches` non-empty.
        std::lock_guard lock{ mutex };
        return fetches[url];
    }
    url_audio_cache_service::clock_fn clock()
    {
        // The service holds this function and the fetch function, and both capture the fixture,
        // which outlives the services local to a test body.
        return [this] { return std::chrono::steady_clock::time_point{ now.load() }; };
    }

    std::mutex mutex;
    std::map<std::string, int> fetches;
    // Atomic because loads on several threads read it through clock(). A std::atomic of a duration
    // has no +=, hence the load and store in the tests.
    std::atomic<std::chrono::steady_clock::duration> now{ 1000s };
    zan::test::log_capture logs;
};

TEST_F(url_audio_cache_service_test, a_url_used_within_max_age_is_fetched_once)
{
    url_audio_cache_service service{ counting_fetch(), 10s, clock() };
    auto url = url_file_path{ "https://cdn.example.com/a.wav?X-Amz-Signature=secret" };
    auto first = service.load_audio(url);
    now = now.load() + 9s;
    auto second = service.load_audio(url);
    EXPECT_EQ(fetched(url.url), 1);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.frames(), static_cast<audio::frames_t>(480 + url.url.size()));
    EXPECT_EQ(
      logs.count("remote audio cache, using cached audio for URL https://cdn.example.com/a.wav"),
      1u);
    // The log has to name the URL without its query, where the signature stands.
    EXPECT_FALSE(logs.contains("secret"));

    // The hit refreshed the item: 9 s after it, it is still fresh.
    now = now.load() + 9s;
    // 18 s have passed since the fetch, so an age counted from the fetch and not from the last use
    // would bring a second one here.
    service.load_audio(url);
    EXPECT_EQ(fetched(url.url), 1);
}

// The two checks treat the limit differently: at an age of exactly 10 s the clean-up keeps the
// item, while a request fetches it again.
TEST_F(url_audio_cache_service_test, exactly_max_age_is_stale_for_a_request_but_kept_by_a_clean_up)
{
    url_audio_cache_service service{ counting_fetch(), 10s, clock() };
    auto url = url_file_path{ "https://example.com/a.wav" };
    service.load_audio(url);
    now = now.load() + 10s;
    service.unload_stale_remote_audio();
    EXPECT_TRUE(logs.contains("unload_stale_remote_audio: current cache size: 1"));
    service.load_audio(url);
    EXPECT_EQ(fetched(url.url), 2);

    // One tick past the maximum the clean-up drops it.
    now = now.load() + 10s + 1ns;
    service.unload_stale_remote_audio();
    EXPECT_TRUE(logs.contains("unload_stale_remote_audio: current cache size: 0"));
    service.load_audio(url);
    EXPECT_EQ(fetched(url.url), 3);
}

TEST_F(url_audio_cache_service_test, clean_up_of_an_empty_cache_logs_size_zero)
{
    url_audio_cache_service service{ counting_fetch(), 10s, clock() };
    service.unload_stale_remote_audio();
    // Compares the whole log, so any further line from an empty clean-up would fail here.
    EXPECT_EQ(logs.texts(),
              std::vector<std::string>{ "unload_stale_remote_audio: current cache size: 0" });
}

TEST_F(url_audio_cache_service_test, a_failed_fetch_or_decode_caches_nothing_and_reaches_the_caller)
{
    url_audio_cache_service service{ counting_fetch(), 10s, clock() };
    auto broken = url_file_path{ "https://example.com/broken.wav" };
    EXPECT_THAT([&] { service.load_audio(broken); },
                ThrowsMessage<std::runtime_error>("connection refused"));
    EXPECT_THROW(service.load_audio(broken), std::runtime_error);
    // Two loads, two fetches: the failure itself is not remembered either.
    EXPECT_EQ(fetched(broken.url), 2);

    // Here the fetch succeeds and decoding its bytes throws, which must leave the cache just as
    // empty.
    url_audio_cache_service junk{ [](const std::string&) { return std::string{ "junk" }; },
                                  10s,
                                  clock() };
    EXPECT_THROW(junk.load_audio(url_file_path{ "https://example.com/j.wav" }), std::runtime_error);
    junk.unload_stale_remote_audio();
    EXPECT_TRUE(logs.contains("current cache size: 0"));
}

TEST_F(url_audio_cache_service_test, local_and_bundled_files_are_loaded_but_never_cached)
{
    zan::test::temp_folder folder;
    auto file = folder.file("a.wav");
    zan::test::write_bytes(file, wav_bytes(tone_of(100, 0.5f)));
    auto bundle = folder.file("b.zanbundle");
    zan::test::write_zip(bundle, { { "audio/b.wav", wav_bytes(tone_of(200, 0.5f)) } });
    url_audio_cache_service service{ counting_fetch(), 10s, clock() };
    EXPECT_EQ(service.load_audio(local_file_path{ file }).frames(), 100);
    EXPECT_EQ(service.load_audio(bundled_file_path{ bundle, "audio/b.wav" }).frames(), 200);
    service.unload_stale_remote_audio();
    EXPECT_TRUE(logs.contains("current cache size: 0"));
    // Read directly, since fetched() would add an entry.
    EXPECT_TRUE(fetches.empty());
}

// The maximum in seconds does not fit a nanosecond count, so adding it to a time point or
// converting it would overflow. The step of 1000000 h is 3.6e18 ns and still fits 64 bits.
TEST_F(url_audio_cache_service_test, the_longest_max_age_never_expires_and_never_overflows)
{
    url_audio_cache_service service{ counting_fetch(), std::chrono::seconds::max(), clock() };
    auto url = url_file_path{ "https://example.com/a.wav" };
    service.load_audio(url);
    now = now.load() + 1000000h;
    service.load_audio(url);
    service.unload_stale_remote_audio();
    EXPECT_EQ(fetched(url.url), 1);
    EXPECT_TRUE(logs.contains("current cache size: 1"));
}

TEST_F(url_audio_cache_service_test, eight_threads_share_the_cache)
{
    url_audio_cache_service service{ counting_fetch(), 3600s, clock() };
    std::vector<url_file_path> urls{ { "https://example.com/1.wav" },
                                     { "https://example.com/22.wav" },
                                     { "https://example.com/333.wav" } };
    std::atomic<int> wrong{ 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // The offset `t` makes threads start on different URLs: threads 0, 3 and 6 begin
                // with the first, 1, 4 and 7 with the second.
                auto& url = urls[static_cast<std::size_t>(t + i) % urls.size()];
                auto audio = service.load_audio(url);
                if (audio.frames() != static_cast<audio::frames_t>(480 + url.url.size()))
                    ++wrong;
                // Five clean-ups per thread, at i = 0, 10, 20, 30 and 40, run against the loads of
                // the others. The clock stands still, so they have nothing to drop.
                if (i % 10 == 0)
                    service.unload_stale_remote_audio();
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    // Concurrent first misses may each fetch; after that every call is a hit.
    for (auto& url : urls) {
        EXPECT_GE(fetched(url.url), 1);
        EXPECT_LE(fetched(url.url), 8);
    }
}

} // namespace
} // namespace zan::model
