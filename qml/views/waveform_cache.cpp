#include "qml/views/waveform_cache.hpp"
#include "util/log.hpp"
#include "util/uuid.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zan::qml {

namespace {

// The largest value of a non-empty run; the first of equal ones counts, so
// a leading NaN is the answer and later ones are passed over. Eight running
// maxima let the compiler use vector instructions. Equal floats differ only
// as zero and negative zero, so the order of comparing matters only for a
// zero peak, which is looked up again.
float peak_of_run(const float* first, const float* last)
{
    const float lead = *first;
    if (lead != lead)
        return lead;
    constexpr std::ptrdiff_t lanes = 8;
    float running[lanes];
    std::fill_n(running, lanes, lead);
    const float* at = first;
    for (; last - at >= lanes; at += lanes)
        for (std::ptrdiff_t j = 0; j < lanes; ++j)
            running[j] = at[j] > running[j] ? at[j] : running[j];
    float peak = lead;
    for (; at != last; ++at)
        peak = *at > peak ? *at : peak;
    for (const float r : running)
        peak = r > peak ? r : peak;
    if (peak == 0.0f)
        return *std::find_if(first, last, [](float v) { return v == 0.0f; });
    return peak;
}

void check_peak_source(std::size_t size, std::uint64_t bin)
{
    if (size == 0)
        throw std::runtime_error{ "cant make bins of zero size" };
    if (bin == 0)
        throw std::runtime_error{ "bad bin size" };
}

std::size_t bin_count(std::size_t size, std::uint64_t bin)
{
    return static_cast<std::size_t>((size - 1) / bin + 1);
}

// The bins of `source` at size `bin`.
waveform_cache::bins_t array_peaks(const waveform_cache::bins_t& source, std::uint64_t bin)
{
    check_peak_source(source.size(), bin);
    if (bin == 1)
        return source;
    const auto n = source.size();
    const float* samples = source.data();
    std::vector<float> bins(bin_count(n, bin));
    for (std::size_t i = 0; i < bins.size(); ++i) {
        const auto first = i * bin;
        const auto last = first + std::min<std::uint64_t>(bin, n - first);
        bins[i] = peak_of_run(samples + first, samples + last);
    }
    return waveform_cache::bins_t{ std::move(bins) };
}

// What stands in while the exact bins are computed: per bin, the largest of
// every (factor / 8)-th value, so about 8 values per bin are read.
waveform_cache::bins_t preview_peaks(const waveform_cache::bins_t& source, std::uint64_t factor)
{
    const auto n = source.size();
    const auto stride = std::max<std::uint64_t>(factor / 8, 1);
    const float* samples = source.data();
    std::vector<float> bins(bin_count(n, factor));
    for (std::size_t i = 0; i < bins.size(); ++i) {
        const auto first = i * factor;
        const auto last = first + std::min<std::uint64_t>(factor, n - first);
        float peak = samples[first];
        for (auto at = first + stride; at < last; at += stride)
            if (samples[at] > peak)
                peak = samples[at];
        bins[i] = peak;
    }
    return waveform_cache::bins_t{ std::move(bins) };
}

// The bins of a recording. `previous` holds the bins of the first
// `previous_size` samples of the same recording: every bin but its last is
// kept, and the last, which may have been short, goes on from its value, so
// a frame's growth costs only the new samples. They are read a leaf of the
// vector at a time: its leaves hold runs of `width` elements that start at
// multiples of `width`.
waveform_cache::recording_bins_t recording_peaks(const waveform_cache::recording_bins_t& source,
                                                 std::uint64_t bin,
                                                 const waveform_cache::recording_bins_t* previous,
                                                 std::size_t previous_size)
{
    constexpr std::size_t width = persist::detail::radix::width;
    check_peak_source(source.size(), bin);
    if (bin == 1)
        return source;
    const auto n = source.size();
    const auto count = bin_count(n, bin);
    waveform_cache::recording_bins_t bins;
    std::size_t next = 0;
    std::size_t at = 0;
    bool resuming = false;
    if (previous && !previous->empty() && previous_size <= n &&
        previous->size() == bin_count(previous_size, bin)) {
        // Appending to the shared bins fills their last leaf in place.
        bins = *previous;
        next = previous->size() - 1;
        at = previous_size;
        resuming = true;
    }
    for (; next < count; ++next) {
        const auto end = static_cast<std::size_t>(std::min<std::uint64_t>((next + 1) * bin, n));
        bool started = resuming;
        bool changed = false;
        float peak = resuming ? bins.back() : 0.0f;
        while (at < end) {
            const auto stop = std::min(end, (at / width + 1) * width);
            const float* first = &source[at];
            const float* last = first + (stop - at);
            const float p = peak_of_run(first, last);
            if (started && std::isnan(p)) {
                // Past a bin's first sample a NaN is passed over, as a plain
                // scan does; only a bin's own leading NaN is its peak.
                for (; first != last; ++first)
                    if (*first > peak) {
                        peak = *first;
                        changed = true;
                    }
            } else if (!started || p > peak) {
                peak = p;
                started = true;
                changed = true;
            }
            at = stop;
        }
        if (!resuming)
            bins = std::move(bins).push_back(peak);
        else if (changed)
            bins = bins.set(next, peak);
        resuming = false;
    }
    return bins;
}

} // namespace

std::size_t waveform_cache::key_hash::operator()(const key& k) const
{
    const auto address = reinterpret_cast<std::uintptr_t>(k.samples);
    return util::hash_combine(util::hash_combine(0, address), k.bin);
}

std::size_t waveform_cache::recording_key_hash::operator()(const recording_key& k) const
{
    const auto seed = util::hash_combine(std::hash<model::audio_file_id>{}(k.id), k.bin);
    return util::hash_combine(seed, static_cast<std::uint32_t>(k.channel));
}

waveform_cache::waveform_cache(util::workers& workers, flux::event_loop& loop)
  : workers_{ workers }
  , loop_{ loop }
  , self_{ std::make_shared<waveform_cache*>(this) }
{
}

waveform_cache::~waveform_cache() = default;

const waveform_cache::entry* waveform_cache::live_entry_(const key& k) const
{
    auto it = peaks_.find(k);
    if (it == peaks_.end() || it->second.samples.expired())
        return nullptr;
    return &it->second;
}

std::optional<waveform_cache::bins_t> waveform_cache::get_if_ready(const audio::buffer& buf,
                                                                   std::uint64_t bin) const
{
    if (const auto* e = live_entry_({ buf.samples.data(), bin }))
        if (const auto* bins = std::get_if<bins_t>(&e->data))
            return *bins;
    return std::nullopt;
}

waveform_cache::bins_t waveform_cache::get(const audio::buffer& buf, std::uint64_t bin)
{
    if (bin == 0)
        throw std::runtime_error{ "really bad bin size" };
    if (buf.samples.empty())
        throw std::runtime_error{ "cant make bins of zero size" };
    // The samples are their own bins: nothing to keep.
    if (bin == 1)
        return buf.samples;

    const key k{ buf.samples.data(), bin };
    auto it = peaks_.find(k);
    if (it != peaks_.end() && !it->second.samples.expired()) {
        if (const auto* request = std::get_if<request_t>(&it->second.data))
            return request->preview;
        if (const auto* bins = std::get_if<bins_t>(&it->second.data))
            return *bins;
    } else {
        maybe_sweep_();
        it = peaks_.insert_or_assign(k, entry{ buf.samples.weak_handle(), {} }).first;
    }
    return compute_(buf, bin, it->second);
}

waveform_cache::bins_t waveform_cache::compute_(const audio::buffer& buf,
                                                std::uint64_t bin,
                                                entry& e)
{
    // The nearest finer level that is ready, halving while the size is even;
    // the samples themselves are the level of size 1.
    bins_t source = buf.samples;
    std::uint64_t factor = bin;
    for (auto finer = bin; finer % 2 == 0 && finer > 2;) {
        finer /= 2;
        if (auto ready = get_if_ready(buf, finer)) {
            source = std::move(*ready);
            factor = bin / finer;
            break;
        }
    }

    if (factor <= 8) {
        auto bins = array_peaks(source, factor);
        e.data = bins;
        return bins;
    }

    auto preview = preview_peaks(source, factor);
    e.data = request_t{ preview };
    // The job keeps the samples alive, so until its closure has run or is
    // dropped, their address names this buffer and the entry is not swept.
    workers_.post([cache = std::weak_ptr{ self_ },
                   &loop = loop_,
                   k = key{ buf.samples.data(), bin },
                   samples = buf.samples,
                   source = std::move(source),
                   factor]() mutable {
        bins_t bins;
        try {
            bins = array_peaks(source, factor);
        } catch (const std::exception& error) {
            // The preview stays; the views lose only detail.
            logging::error("waveform peaks failed: {}", error.what());
            return;
        }
        source = {};
        loop.post([cache = std::move(cache),
                   k,
                   samples = std::move(samples),
                   bins = std::move(bins)]() mutable {
            if (auto self = cache.lock())
                (*self)->store_job_result_(k, std::move(bins));
        });
    });
    return preview;
}

void waveform_cache::store_job_result_(const key& k, bins_t bins)
{
    auto it = peaks_.find(k);
    if (it == peaks_.end() || it->second.samples.expired())
        return;
    it->second.data = std::move(bins);
    maybe_sweep_();
    version.update([](std::uint64_t v) { return v + 1; });
}

void waveform_cache::maybe_sweep_()
{
    if (peaks_.size() < sweep_at_)
        return;
    std::erase_if(peaks_, [](const auto& item) { return item.second.samples.expired(); });
    sweep_at_ = std::max(2 * peaks_.size(), min_sweep_size);
}

waveform_cache::recording_bins_t waveform_cache::get(model::audio_file_id id,
                                                     int channel,
                                                     const audio::recording_buffer& buf,
                                                     std::uint64_t bin)
{
    if (bin == 0)
        throw std::runtime_error{ "really bad bin size" };
    const recording_key k{ id, bin, channel };
    auto it = recordings_.find(k);
    if (it == recordings_.end()) {
        auto bins = recording_peaks(buf.samples, bin, nullptr, 0);
        recordings_.emplace(k, recording_entry{ buf, bins });
        return bins;
    }
    auto& e = it->second;
    if (e.source == buf)
        return e.bins;
    // Earlier bins are lent only by the same samples grown further: another
    // take under the same id starts over.
    const auto& before = e.source.samples;
    const bool grown = e.source.sample_rate == buf.sample_rate && buf.samples.starts_with(before);
    auto bins = recording_peaks(buf.samples, bin, grown ? &e.bins : nullptr, before.size());
    e.source = buf;
    e.bins = bins;
    return bins;
}

void waveform_cache::clear_recordings()
{
    recordings_.clear();
}

} // namespace zan::qml
