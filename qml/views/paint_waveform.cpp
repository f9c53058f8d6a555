/*
 * Draws a window of a stereo buffer as one outline built from cached peaks. Both public functions
 * first turn the buffer, rectangle and parameters into a window and a bin size, then fetch the
 * left channel's bins and pass the right channel's as a function to call later. The shared drawing
 * step walks the left bins forwards and the right bins backwards, scaling each peak by gain, zoom
 * and fades. The two functions differ only in how they ask the cache for bins.
 */
#include "qml/views/paint_waveform.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

namespace zan::qml {

namespace {

// The part of a buffer a call draws, and at which bin size.
struct waveform_window
{
    // Start and end are in seconds from the buffer's beginning, the rate in frames per second.
    double start = 0.0;
    double end = 0.0;
    double rate = 0.0;
    // Frames per bin, always a power of two.
    std::uint64_t bin = 1;
};

std::optional<waveform_window> window_of(std::size_t frames,
                                         int sample_rate,
                                         QSizeF size,
                                         const paint_waveform_params& params)
{
    const double width = size.width();
    // The negated comparisons also turn away a NaN, which width <= 0.0 would let through. An
    // infinite length is accepted, as it is cut to the duration below.
    if (frames == 0 || sample_rate <= 0 || !(width > 0.0) || !(size.height() > 0.0) ||
        !std::isfinite(width) || !std::isfinite(size.height()) || !std::isfinite(params.start_s) ||
        std::isnan(params.length_s))
        return std::nullopt;
    waveform_window w;
    w.rate = sample_rate;
    const double duration = static_cast<double>(frames) / w.rate;
    w.start = std::clamp(params.start_s, 0.0, duration);
    // The length is held to the duration, not the end: from 3 s in a 10 s buffer, a length of 20 s
    // ends at 13 s. The scale follows that end, and the bins that exist bound the drawing later.
    w.end = params.length_s < 0.0 ? duration : w.start + std::min(duration, params.length_s);
    const double window_frames = (w.end - w.start) * w.rate;
    if (!(window_frames >= 1.0))
        return std::nullopt;
    // Past the whole buffer every bin size gives the one bin; the bound
    // keeps the power of two in range.
    const double per_pixel = std::min(std::ceil(window_frames / width), 0x1p40);
    const auto k = static_cast<std::uint64_t>(per_pixel);
    // 48000 frames over 1000 pixels are 48 to a pixel, which gives bins of 64; one frame or fewer
    // to a pixel gives bins of 1.
    w.bin = k < 2 ? 1 : std::bit_ceil(k);
    return w;
}

template<typename Bins>
double peak_at(const Bins& bins, std::size_t i)
{
    return static_cast<double>(bins[i]);
}

// Draws the shape once both channels' bins are in hand; right_bins is asked
// only after the upper edge, as the cache is asked left then right.
template<typename LeftBins, typename RightBinsFn>
void draw_peaks(paint::painter& p,
                QSizeF size,
                const paint_waveform_params& params,
                const waveform_window& w,
                const LeftBins& left,
                RightBinsFn right_bins)
{
    const double width = size.width();
    const double bin = static_cast<double>(w.bin);
    const auto index_floor = [](double v) { return static_cast<std::int64_t>(std::floor(v)); };
    const auto index_ceil = [](double v) { return static_cast<std::int64_t>(std::ceil(v)); };
    // Clipping keeps only bins that begin inside the window; otherwise the shape starts at least a
    // bin early. For a window from frame 100 with bins of 64, clipping starts at bin 2 (frame
    // 128), and no clipping at bin 0, as floor(1.56) - 1 is 0.
    const std::int64_t first =
      params.clip_start ? index_ceil(w.start * w.rate / bin)
                        : std::max<std::int64_t>(index_floor(w.start * w.rate / bin) - 1, 0);
    const std::int64_t last =
      params.clip_end ? index_floor(w.end * w.rate / bin) : index_ceil(w.end * w.rate / bin) + 1;
    // The last bin is included, so the bound is one past it, held to the bins there are.
    const std::int64_t bound =
      std::min<std::int64_t>(last + 1, static_cast<std::int64_t>(left.size()));

    if (params.stroke)
        p.set_stroke_style(params.stroke_color);
    if (params.fill)
        p.set_fill_style(params.fill_color);
    p.begin_path();

    const double seconds_per_pixel = (w.end - w.start) / width;
    // The middle line, on a whole pixel, and also the height of a full peak before gain and zoom:
    // a height of 25 gives 13.
    const double y0 = std::ceil(size.height() * 0.5);
    // Bins and fades are placed in pixels from the buffer's beginning; this is the window's start
    // on that scale, subtracted only when a point is drawn.
    const double x0 = w.start / seconds_per_pixel;
    const double pixels_per_bin = (bin / w.rate) / seconds_per_pixel;
    const double zoom = params.zoom > 1.0 ? params.zoom : 1.0;
    const double fade_in_start = params.fade_in_start_s / seconds_per_pixel;
    const double fade_in_length = params.fade_in_length_s / seconds_per_pixel;
    const double fade_out_start = params.fade_out_start_s / seconds_per_pixel;
    const double fade_out_length = params.fade_out_length_s / seconds_per_pixel;
    // The factor of the bin at x pixels from the buffer's beginning.
    const auto envelope = [&](double x) {
        double in = 1.0;
        if (params.fade_in_length_s > 0.0 && x > fade_in_start &&
            x < fade_in_start + fade_in_length)
            in = (x - fade_in_start) / fade_in_length;
        // Falls from 1 to 0 and stays there: from 100 over a length of 50, x = 125 gives 0.5 and x
        // = 150 or more gives 0.
        double out = 1.0;
        if (params.fade_out_length_s > 0.0 && x > fade_out_start)
            out = x >= fade_out_start + fade_out_length
                    ? 0.0
                    : 1.0 - (x - fade_out_start) / fade_out_length;
        return in * out * params.gain * zoom * y0;
    };

    if (params.clip_start)
        p.move_to(0.0, y0);
    else
        p.move_to(-x0, y0);
    for (auto i = first; i < bound; ++i) {
        const double x = static_cast<double>(i) * pixels_per_bin;
        p.line_to(x - x0, y0 - envelope(x) * peak_at(left, static_cast<std::size_t>(i)));
    }
    if (params.clip_end)
        p.line_to(width, y0);

    // The right channel may have fewer bins than the left, so its loop is bounded by its own size
    // too; with none, no lower edge is drawn.
    const auto& right = right_bins();
    // One pixel below the middle line, so silence is a band, not a line.
    for (auto i = std::min<std::int64_t>(bound, static_cast<std::int64_t>(right.size())) - 1;
         i >= first;
         --i) {
        const double x = static_cast<double>(i) * pixels_per_bin;
        p.line_to(x - x0, y0 + 1.0 + envelope(x) * peak_at(right, static_cast<std::size_t>(i)));
    }
    // Without clipping the left end stays open, so the stroke draws no edge
    // there.
    if (params.clip_start)
        p.line_to(0.0, y0);
    else
        p.move_to(-x0, y0);
    p.close_path();

    if (params.stroke) {
        p.set_antialias(1.0);
        p.stroke();
    }
    if (params.fill) {
        p.set_antialias(0.5);
        p.fill();
    }
}

} // namespace

void paint_waveform(paint::painter& p,
                    waveform_cache& cache,
                    const audio::stereo_buffer& buffer,
                    QSizeF size,
                    const paint_waveform_params& params)
{
    // The left channel's frame count and rate set the window for both channels.
    const auto w = window_of(buffer.left.samples.size(), buffer.left.sample_rate, size, params);
    if (!w)
        return;
    const auto left = cache.get(buffer.left, w->bin);
    // Declared out here because the function below returns a reference to it, which is read
    // throughout the lower edge.
    waveform_cache::bins_t right;
    draw_peaks(p, size, params, *w, left, [&]() -> const waveform_cache::bins_t& {
        // An empty channel has no bins to ask for: no lower edge.
        if (!buffer.right.samples.empty())
            right = cache.get(buffer.right, w->bin);
        return right;
    });
}

void paint_waveform(paint::painter& p,
                    waveform_cache& cache,
                    const audio::recording_stereo_buffer& buffer,
                    QSizeF size,
                    const paint_waveform_params& params,
                    model::audio_file_id id)
{
    const auto w = window_of(buffer.left.samples.size(), buffer.left.sample_rate, size, params);
    if (!w)
        return;
    // 0 and 1 keep the left and right channels apart under the one id.
    const auto left = cache.get(id, 0, buffer.left, w->bin);
    waveform_cache::recording_bins_t right;
    draw_peaks(p, size, params, *w, left, [&]() -> const waveform_cache::recording_bins_t& {
        if (!buffer.right.samples.empty())
            right = cache.get(id, 1, buffer.right, w->bin);
        return right;
    });
}

} // namespace zan::qml
