#include "lib/flux/reader.hpp"
#include "lib/flux_qt/event_loop_quick_item.hpp"
#include "qml/views/waveform_cache.hpp"
#include "tests/model/app/session_fixture.hpp"
#include "tests/support/wait_limit.hpp"
#include "util/thread_pool_workers.hpp"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zan::qml {
namespace {

using bins_t = waveform_cache::bins_t;

std::vector<float> values_of(const bins_t& bins)
{
    return { bins.begin(), bins.end() };
}

std::vector<float> values_of(const waveform_cache::recording_bins_t& bins)
{
    return { bins.begin(), bins.end() };
}

// Kept apart from the cache's code: the largest of each run, by the standard
// algorithm.
std::vector<float> reference_peaks(const std::vector<float>& samples, std::size_t bin)
{
    std::vector<float> peaks;
    for (std::size_t first = 0; first < samples.size(); first += bin) {
        const auto last = std::min(first + bin, samples.size());
        peaks.push_back(*std::max_element(samples.begin() + first, samples.begin() + last));
    }
    return peaks;
}

// A wave with no two runs alike, its peaks at varying offsets.
std::vector<float> wave(std::size_t n, float offset = 0.0f)
{
    std::vector<float> samples(n);
    for (std::size_t i = 0; i < n; ++i)
        samples[i] = offset + 0.8f * static_cast<float>(std::sin(0.013 * i) * std::cos(0.0007 * i));
    return samples;
}

audio::buffer buffer_of(const std::vector<float>& samples)
{
    return { bins_t{ samples.begin(), samples.end() }, 44100 };
}

std::string error_of(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

class peak_cache : public testing::Test
{
  protected:
    // Runs the held jobs, then the closures they posted.
    void finish_jobs()
    {
        while (workers.held() > 0)
            workers.run_one();
        loop.run();
    }
    std::uint64_t version() const { return cache->version.get(); }

    flux::manual_event_loop loop;
    model::test::held_workers workers;
    std::unique_ptr<waveform_cache> cache = std::make_unique<waveform_cache>(workers, loop);
};

TEST_F(peak_cache, bins_are_the_largest_raw_value_of_each_run)
{
    struct row
    {
        const char* what;
        std::vector<float> samples;
        std::uint64_t bin;
        std::vector<float> expected;
    };
    const std::vector<row> rows{
        { "ten samples in bins of four, the last one short",
          { 0.1f, 0.4f, 0.2f, 0.3f, 0.5f, -0.2f, 0.9f, 0.0f, -0.3f, 0.25f },
          4,
          { 0.4f, 0.9f, 0.25f } },
        { "all negative stays negative, not the magnitude",
          { -0.5f, -0.1f, -0.9f, -0.7f, -0.3f, -0.6f },
          3,
          { -0.1f, -0.3f } },
        { "a bin longer than the buffer", { 0.2f, 0.7f, 0.1f }, 8, { 0.7f } },
        { "bins of two", { 0.0f, 1.0f, -1.0f, -0.5f, 0.5f }, 2, { 1.0f, -0.5f, 0.5f } },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const auto buf = buffer_of(r.samples);
        EXPECT_EQ(values_of(cache->get(buf, r.bin)), r.expected);
        EXPECT_EQ(values_of(*cache->get_if_ready(buf, r.bin)), r.expected);
    }
    EXPECT_EQ(workers.held(), 0u);

    // Of equal largest values the first counts: -0 before +0 stays -0.
    const auto zeros = cache->get(buffer_of({ -0.0f, 0.0f, 0.0f, -0.0f }), 2);
    EXPECT_TRUE(std::signbit(zeros[0]));
    EXPECT_FALSE(std::signbit(zeros[1]));
}

// Long runs are scanned eight values abreast; what comes out must still be
// the first largest value, bit for bit: a leading NaN, the first of zero and
// negative zero. Both tables are checked, the recording one grown a few
// samples at a time.
TEST_F(peak_cache, long_runs_give_the_first_largest_value_bit_for_bit)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    constexpr std::size_t run = 37;
    const auto negatives = [] {
        std::vector<float> v(run);
        for (std::size_t i = 0; i < run; ++i)
            v[i] = -1.0f - 0.01f * static_cast<float>((i * 7) % run);
        return v;
    };
    const auto with = [&](std::vector<std::pair<std::size_t, float>> values) {
        auto v = negatives();
        for (const auto& [at, value] : values)
            v[at] = value;
        return v;
    };
    struct row
    {
        const char* what;
        std::vector<float> samples;
    };
    const std::vector<row> rows{
        { "a leading NaN", with({ { 0, nan }, { 9, 0.5f } }) },
        { "NaNs after the first value",
          with({ { 1, nan }, { 6, nan }, { 9, 0.25f }, { 36, nan } }) },
        { "the peak in the last, partial stretch", with({ { 35, 0.75f } }) },
        // Doubled, the NaN leads the recording's leaf at 64, inside the second bin.
        { "a NaN leading a later leaf of a bin", with({ { 27, nan }, { 30, 0.5f } }) },
        { "negative zero before zero", with({ { 3, -0.0f }, { 12, 0.0f } }) },
        { "zero before negative zero", with({ { 2, 0.0f }, { 4, -0.0f }, { 33, -0.0f } }) },
        { "a leading negative zero", with({ { 0, -0.0f }, { 8, 0.0f } }) },
        { "infinity", with({ { 17, inf }, { 20, 1.0f } }) },
        { "all negative", negatives() },
    };
    const auto bits = [](const std::vector<float>& v) {
        std::vector<std::uint32_t> out;
        for (float f : v)
            out.push_back(std::bit_cast<std::uint32_t>(f));
        return out;
    };
    std::uint64_t n = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Two runs of the row, the second across a leaf of the recording.
        auto samples = r.samples;
        samples.insert(samples.end(), r.samples.begin(), r.samples.end());
        const auto expected = bits(reference_peaks(samples, run));

        const auto buf = buffer_of(samples);
        cache->get(buf, run);
        finish_jobs();
        EXPECT_EQ(bits(values_of(cache->get(buf, run))), expected);

        const auto id = model::audio_file_id{ util::uuid{ { 0x7e57u, ++n } } };
        audio::recording_buffer recording{ {}, 48000 };
        for (std::size_t i = 0; i < samples.size(); ++i) {
            recording.samples = std::move(recording.samples).push_back(samples[i]);
            if (i % 5 == 4)
                cache->get(id, 0, recording, run);
        }
        EXPECT_EQ(bits(values_of(cache->get(id, 0, recording, run))), expected);
    }
}

TEST_F(peak_cache, bin_size_one_is_the_samples_themselves_and_keeps_no_entry)
{
    const auto buf = buffer_of({ 0.1f, 0.2f, 0.3f });
    EXPECT_EQ(cache->get(buf, 1).data(), buf.samples.data());
    EXPECT_EQ(cache->entry_count(), 0u);
}

TEST_F(peak_cache, refuses_a_zero_bin_and_an_empty_source)
{
    const auto buf = buffer_of({ 0.1f, 0.2f });
    const audio::buffer empty{ {}, 44100 };
    const audio::recording_buffer recording{ { 0.1f, 0.2f }, 44100 };
    const auto id = model::audio_file_id::from_string("00000001-0000-4000-8000-000000000000");
    EXPECT_EQ(error_of([&] { cache->get(buf, 0); }), "really bad bin size");
    EXPECT_EQ(error_of([&] { cache->get(id, 0, recording, 0); }), "really bad bin size");
    for (std::uint64_t bin : { 1u, 4u, 64u }) {
        EXPECT_EQ(error_of([&] { cache->get(empty, bin); }), "cant make bins of zero size");
        EXPECT_EQ(error_of([&] {
                      cache->get(id, 0, audio::recording_buffer{ {}, 44100 }, bin);
                  }),
                  "cant make bins of zero size");
    }
    EXPECT_EQ(cache->entry_count(), 0u);
    EXPECT_FALSE(cache->has_recordings());
}

TEST_F(peak_cache, a_coarse_level_is_derived_at_once_from_a_ready_finer_one)
{
    const auto samples = wave(50'000);
    const auto buf = buffer_of(samples);
    // Nothing finer is ready: a job computes the 256-bins.
    cache->get(buf, 256);
    ASSERT_EQ(workers.held(), 1u);
    finish_jobs();
    ASSERT_EQ(version(), 1u);

    // Reduction by 4 from the 256-bins: exact at once, no job, no new version.
    EXPECT_EQ(values_of(cache->get(buf, 1024)), reference_peaks(samples, 1024));
    EXPECT_EQ(workers.held(), 0u);
    EXPECT_EQ(version(), 1u);
    // And 8192 from those 1024-bins, by 8, still at once.
    EXPECT_EQ(values_of(cache->get(buf, 8192)), reference_peaks(samples, 8192));
    EXPECT_EQ(workers.held(), 0u);
}

TEST_F(peak_cache, a_large_reduction_answers_with_a_preview_while_one_job_computes)
{
    // Each run of 16 holds its peak at an odd offset, which a preview reading
    // every second value misses.
    const std::size_t n = 256 * 16 * 5 + 100;
    std::vector<float> samples(n, 0.0f);
    for (std::size_t i = 0; i < n; ++i)
        samples[i] = (i % 2 == 0) ? 0.01f * static_cast<float>(i % 32) : -1.0f;
    samples[4096 * 2 + 77] = 0.9f;
    const auto buf = buffer_of(samples);
    cache->get(buf, 256);
    finish_jobs();
    const auto before = version();

    // 4096 with only the 256-bins ready: factor 16.
    const auto preview = cache->get(buf, 4096);
    EXPECT_EQ(preview.size(), reference_peaks(samples, 4096).size());
    EXPECT_EQ(workers.held(), 1u);
    EXPECT_FALSE(cache->get_if_ready(buf, 4096));
    // Every preview value is one of its run's values: never above the peak.
    const auto exact = reference_peaks(samples, 4096);
    for (std::size_t i = 0; i < exact.size(); ++i)
        EXPECT_LE(preview[i], exact[i]) << i;

    // The second request while the job runs: the same preview, no second job.
    EXPECT_EQ(cache->get(buf, 4096).data(), preview.data());
    EXPECT_EQ(workers.held(), 1u);

    // The job alone changes nothing; its closure stores and counts.
    workers.run_one();
    EXPECT_EQ(version(), before);
    loop.run();
    EXPECT_EQ(version(), before + 1);
    EXPECT_EQ(values_of(cache->get(buf, 4096)), exact);
    EXPECT_EQ(values_of(*cache->get_if_ready(buf, 4096)), exact);
}

TEST_F(peak_cache, the_preview_reads_every_eighth_of_a_run_from_the_samples)
{
    // Factor 32 from the samples: stride 4, so offsets 0, 4, ..., 28 count.
    std::vector<float> samples(70, 0.0f);
    samples[3] = 0.9f;  // missed
    samples[8] = 0.5f;  // seen
    samples[33] = 0.7f; // missed
    samples[36] = 0.2f; // seen
    samples[64] = 0.4f; // the short last run, offset 0
    const auto buf = buffer_of(samples);
    EXPECT_EQ(values_of(cache->get(buf, 32)), (std::vector<float>{ 0.5f, 0.2f, 0.4f }));
    finish_jobs();
    EXPECT_EQ(values_of(cache->get(buf, 32)), (std::vector<float>{ 0.9f, 0.7f, 0.4f }));
}

TEST_F(peak_cache, an_odd_bin_size_never_uses_finer_entries)
{
    const auto samples = wave(1000);
    const auto buf = buffer_of(samples);
    cache->get(buf, 2);
    cache->get(buf, 3);
    // 5 cannot come from the 2-bins; 6 comes from the 3-bins by 2.
    EXPECT_EQ(values_of(cache->get(buf, 5)), reference_peaks(samples, 5));
    EXPECT_EQ(values_of(cache->get(buf, 6)), reference_peaks(samples, 6));
    // 9 has no finer even level: the samples, by a job.
    cache->get(buf, 9);
    EXPECT_EQ(workers.held(), 1u);
    finish_jobs();
    EXPECT_EQ(values_of(cache->get(buf, 9)), reference_peaks(samples, 9));
}

TEST_F(peak_cache, a_reader_of_the_version_hears_each_stored_job)
{
    const auto buf = buffer_of(wave(10'000));
    flux::reader<std::uint64_t> seen{ cache->version };
    std::vector<std::uint64_t> heard;
    seen.watch([&](std::uint64_t v) { heard.push_back(v); });
    cache->get(buf, 64);
    cache->get(buf, 128); // from nothing ready yet: a second job
    EXPECT_EQ(workers.held(), 2u);
    finish_jobs();
    EXPECT_EQ(heard, (std::vector<std::uint64_t>{ 1, 2 }));
}

TEST_F(peak_cache, a_growing_recording_keeps_its_complete_bins)
{
    const auto id = model::audio_file_id::from_string("00000001-0000-4000-8000-000000000000");
    auto samples = wave(1700);
    samples[950] = 0.95f;  // bin 9
    samples[1050] = 0.97f; // bin 10, once grown
    samples[1570] = 0.99f; // bin 15, which is short before it arrives
    samples[1610] = 0.9f;  // bin 16, above all that follows it
    audio::recording_buffer recording{ {}, 48000 };
    const auto grow_to = [&](std::size_t n) {
        for (auto i = recording.samples.size(); i < n; ++i)
            recording.samples = std::move(recording.samples).push_back(samples[i]);
        return std::vector<float>(samples.begin(),
                                  samples.begin() + static_cast<std::ptrdiff_t>(n));
    };

    EXPECT_EQ(values_of(cache->get(id, 0, recording, 100)), reference_peaks(grow_to(1000), 100));

    const auto at_1500 = grow_to(1500);
    const auto longer = cache->get(id, 0, recording, 100);
    ASSERT_EQ(longer.size(), 15u);
    EXPECT_EQ(values_of(longer), reference_peaks(at_1500, 100));
    EXPECT_EQ(longer[9], 0.95f);
    EXPECT_EQ(longer[10], 0.97f);
    // The same buffer again: the stored bins.
    EXPECT_EQ(cache->get(id, 0, recording, 100), longer);

    // A short last bin is computed again once its run fills.
    EXPECT_EQ(values_of(cache->get(id, 0, recording, 100)), reference_peaks(grow_to(1550), 100));
    EXPECT_EQ(values_of(cache->get(id, 0, recording, 100)), reference_peaks(grow_to(1600), 100));
    EXPECT_EQ(cache->get(id, 0, recording, 100)[15], 0.99f);
    EXPECT_EQ(values_of(cache->get(id, 0, recording, 100)), reference_peaks(grow_to(1650), 100));
    EXPECT_EQ(values_of(cache->get(id, 0, recording, 100)), reference_peaks(grow_to(1700), 100));
    EXPECT_EQ(cache->get(id, 0, recording, 100)[16], 0.9f);

    // The other channel and another bin size are entries of their own.
    EXPECT_EQ(values_of(cache->get(id, 1, recording, 300)), reference_peaks(samples, 300));
}

TEST_F(peak_cache, another_take_under_the_same_id_starts_over)
{
    const auto id = model::audio_file_id::from_string("00000002-0000-4000-8000-000000000000");
    const auto take_one = wave(1000, 0.1f);
    const auto take_two = wave(1200, -0.3f);
    const audio::recording_buffer one{ { take_one.begin(), take_one.end() }, 48000 };
    const audio::recording_buffer two{ { take_two.begin(), take_two.end() }, 48000 };
    cache->get(id, 0, one, 100);
    ASSERT_TRUE(cache->has_recordings());

    // Without a clear, longer samples that do not begin with the stored ones
    // lend nothing.
    EXPECT_EQ(values_of(cache->get(id, 0, two, 100)), reference_peaks(take_two, 100));

    cache->clear_recordings();
    EXPECT_FALSE(cache->has_recordings());
    EXPECT_EQ(values_of(cache->get(id, 0, one, 100)), reference_peaks(take_one, 100));
}

TEST_F(peak_cache, an_entry_does_not_keep_its_samples_and_is_swept_once_they_go)
{
    auto buf = std::make_optional(buffer_of(wave(5000)));
    const auto gone = buf->samples.weak_handle();
    cache->get(*buf, 4);
    cache->get(*buf, 8);
    buf.reset();
    EXPECT_TRUE(gone.expired());

    // Entries of a live buffer up to the size where sweeping starts: the
    // dead ones still count, asking again for a kept entry sweeps nothing.
    const auto other = buffer_of(wave(300));
    std::uint64_t bin = 2;
    while (cache->entry_count() < waveform_cache::min_sweep_size)
        cache->get(other, bin++);
    cache->get(other, 2);
    EXPECT_EQ(cache->entry_count(), waveform_cache::min_sweep_size);
    // The next new entry sweeps both dead ones.
    cache->get(other, bin++);
    EXPECT_EQ(cache->entry_count(), waveform_cache::min_sweep_size - 1);
}

TEST_F(peak_cache, an_entry_at_a_reused_address_is_not_taken_for_the_old_one)
{
    // The old entry stays in the table until a sweep; a lookup must not
    // answer from it for whatever now lives at its address.
    std::vector<float> old_samples(5000, 0.25f);
    auto buf = std::make_optional(buffer_of(old_samples));
    const float* address = buf->samples.data();
    cache->get(*buf, 4);
    buf.reset();

    std::vector<bins_t> tries;
    for (int i = 0; i < 8 && (tries.empty() || tries.back().data() != address); ++i)
        tries.push_back(bins_t{ std::vector<float>(5000, -0.75f) });
    if (tries.back().data() != address)
        GTEST_SKIP() << "the allocator did not reuse the address";
    const audio::buffer reused{ tries.back(), 44100 };
    EXPECT_FALSE(cache->get_if_ready(reused, 4));
    EXPECT_EQ(values_of(cache->get(reused, 4)), std::vector<float>(1250, -0.75f));
}

TEST_F(peak_cache, a_job_outliving_its_cache_finds_nothing_to_write)
{
    auto buf = std::make_optional(buffer_of(wave(20'000)));
    const auto samples = buf->samples.weak_handle();
    cache->get(*buf, 1024);
    ASSERT_EQ(workers.held(), 1u);
    buf.reset();
    // The job keeps the samples until it is done.
    EXPECT_FALSE(samples.expired());

    cache.reset();
    workers.run_one();
    EXPECT_EQ(loop.run(), 1u);
    EXPECT_TRUE(samples.expired());
}

TEST_F(peak_cache, an_entry_with_a_job_in_flight_is_not_swept)
{
    auto buf = std::make_optional(buffer_of(wave(20'000)));
    const auto samples = buf->samples.weak_handle();
    cache->get(*buf, 1024);
    workers.run_one();
    buf.reset();
    // The closure holds the samples: a sweep leaves the entry, and the bins
    // are stored when the closure runs.
    const auto other = buffer_of(wave(100));
    for (std::uint64_t bin = 2; bin < 2 + waveform_cache::min_sweep_size; ++bin)
        cache->get(other, bin);
    EXPECT_EQ(cache->entry_count(), waveform_cache::min_sweep_size + 1);
    EXPECT_EQ(loop.run(), 1u);
    EXPECT_EQ(version(), 1u);
    // With the closure gone, so are the samples.
    EXPECT_TRUE(samples.expired());
}

TEST(peak_cache_on_the_real_pool, bins_come_back_through_the_loop_item)
{
    util::thread_pool_workers pool{ 2 };
    flux::event_loop_quick_item loop;
    waveform_cache cache{ pool, loop };
    const auto samples = wave(200'000);
    const auto buf = buffer_of(samples);
    cache.get(buf, 2048);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache.version.get() == 1; }, zan::test::qt_wait_limit))
      << "waited three minutes for the bins";
    EXPECT_EQ(values_of(*cache.get_if_ready(buf, 2048)), reference_peaks(samples, 2048));
}

} // namespace
} // namespace zan::qml
