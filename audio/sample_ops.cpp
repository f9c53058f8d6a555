#include "audio/sample_ops.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zan::audio {

namespace {

bool nothing_to_do(frames_t n, int c)
{
    return n <= 0 || c <= 0;
}

// Frames in a ramp of ms milliseconds, truncated.
std::int64_t ramp_length(int sample_rate, float ms)
{
    return static_cast<std::int64_t>(static_cast<double>(sample_rate) * ms / 1000.0);
}

// Moves current one step towards target, never past it. Within half a step
// of the target it lands on it, so float rounding cannot stretch a ramp of L
// steps to L + 1 frames.
float advance(float current, float target, float step)
{
    if (current == target)
        return current;
    auto next = current + step;
    if (std::abs(target - next) < 0.5f * std::abs(step))
        return target;
    return step < 0.f ? std::max(next, target) : std::min(next, target);
}

// Runs frame(f, current) while the ramp moves, then rest(f, current) once
// over the remaining frames at the reached target.
template<class Frame, class Rest>
float run_ramp(float current, float target, float step, frames_t n, Frame&& frame, Rest&& rest)
{
    std::int64_t f = 0;
    for (; f < n && current != target; ++f) {
        frame(f, current);
        current = advance(current, target, step);
    }
    if (f < n)
        rest(f, current);
    return current;
}

float ramp_step(float from, float target, int sample_rate, float ms)
{
    return (target - from) / static_cast<float>(ramp_length(sample_rate, ms));
}

// The pan law's angle at p, from 0 at either side to pi/2 at the centre,
// and on which side p lies.
struct pan_angle
{
    double a;
    bool left;

    explicit pan_angle(float p)
    {
        auto const q = std::clamp(static_cast<double>(p), -1.0, 1.0);
        left = q <= 0.0;
        a = (left ? 1.0 + q : q) * std::numbers::pi / 2.0;
    }
};

// Pans one frame in place; gains are (near keeps, far share to near, far keeps).
struct pan_gains
{
    double cos_a;
    double sin_a;
    bool left;

    explicit pan_gains(pan_angle angle)
      : cos_a{ std::cos(angle.a) }
      , sin_a{ std::sin(angle.a) }
      , left{ angle.left }
    {
    }

    void apply(float& l, float& r) const
    {
        double L = l, R = r;
        if (left) {
            l = static_cast<float>(L + R * cos_a);
            r = static_cast<float>(R * sin_a);
        } else {
            l = static_cast<float>(L * cos_a);
            r = static_cast<float>(R + L * sin_a);
        }
    }
};

// The pan law's gains along a ramp without a cosine and sine per frame: the
// angle moves by a small step from frame to frame, so the gains are rotated
// by that step, its cosine and sine from their series. Each step is the
// difference of the two frames' angles as the exact law works them out, so
// the float rounding of the ramp's position is followed, not accumulated; the
// rotations add an error of about 1e-16 a frame, far below a float's step.
// A switch of side, a position outside [-1, 1] (clamped, where the angle
// stops) and a step too large for the series take the exact law.
class pan_ramp
{
  public:
    explicit pan_ramp(float p)
      : angle_{ p }
      , gains_{ angle_ }
    {
    }

    pan_gains const& gains() const { return gains_; }

    void move_to(float p)
    {
        auto const angle = pan_angle{ p };
        auto const d = angle.a - angle_.a;
        angle_ = angle;
        if (std::abs(p) > 1.f || angle.left != gains_.left || !(std::abs(d) <= max_step)) {
            gains_ = pan_gains{ angle };
            return;
        }
        auto const d2 = d * d;
        auto const sin_d =
          d * (1.0 - d2 / 6.0 * (1.0 - d2 / 20.0 * (1.0 - d2 / 42.0 * (1.0 - d2 / 72.0))));
        auto const cos_d =
          1.0 - d2 / 2.0 * (1.0 - d2 / 12.0 * (1.0 - d2 / 30.0 * (1.0 - d2 / 56.0)));
        auto const c = gains_.cos_a;
        auto const s = gains_.sin_a;
        gains_.cos_a = c * cos_d - s * sin_d;
        gains_.sin_a = s * cos_d + c * sin_d;
    }

  private:
    // The series above stop at d^9 and d^8: at an eighth of a radian their
    // error is below 1e-15. A ramp of 4 ms across the whole range takes
    // steps of 0.1 radians at 8 kHz, 0.016 at 48 kHz.
    static constexpr double max_step = 0.125;

    pan_angle angle_;
    pan_gains gains_;
};

// Frames the meter looks at together for a level that only falls.
constexpr std::int64_t meter_stretch = 16;

// The peak of each of a full stretch's frames, |x| of its channels (at least
// 0, NaN skipped), and the largest of them. Four frames at a time where the
// processor has vector maxima: max(v, p) keeps p where v is NaN, as the
// scalar rule does, and the order in which a maximum is taken does not
// change it.
float frame_peaks(float const* const* in, std::int64_t f, int c, float* peaks)
{
#if defined(__SSE2__)
    auto const magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    auto top = _mm_setzero_ps();
    for (std::int64_t k = 0; k < meter_stretch; k += 4) {
        auto p = _mm_setzero_ps();
        for (int ch = 0; ch < c; ++ch)
            p = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(in[ch] + f + k), magnitude), p);
        _mm_storeu_ps(peaks + k, p);
        top = _mm_max_ps(p, top);
    }
    alignas(16) float lane[4];
    _mm_store_ps(lane, top);
    auto most = 0.f;
    for (auto v : lane)
        most = v > most ? v : most;
    return most;
#else
    auto most = 0.f;
    for (std::int64_t k = 0; k < meter_stretch; ++k) {
        auto p = 0.f;
        for (int ch = 0; ch < c; ++ch) {
            auto const v = std::abs(in[ch][f + k]);
            p = v > p ? v : p;
        }
        peaks[k] = p;
        most = p > most ? p : most;
    }
    return most;
#endif
}

// The level after a full stretch whose frame peaks are known, frame by frame.
float metered_peaks(float level, float fall, float const* peaks)
{
    for (std::int64_t k = 0; k < meter_stretch; ++k)
        level = std::max(level - fall, peaks[k]);
    return level;
}

// The level after `count` float subtractions of `fall`, worked out at once
// where that can be done exactly. Within one binade of floats [lo, 2 lo),
// whose spacing is u, subtracting fall always rounds to taking away the same
// multiple d of u, unless fall / u ends in exactly one half (then the
// rounding to even alternates); so while the level stays above lo, count
// subtractions take away count * d. The binade's figures are kept from one
// call to the next, as a falling level keeps to one binade for long.
class falling_level
{
  public:
    explicit falling_level(float fall)
      : fall_{ fall }
    {
    }

    std::optional<float> after(float level, std::int64_t count)
    {
        auto const bits = std::bit_cast<std::uint32_t>(level);
        auto const exponent = bits >> 23;
        if (exponent != exponent_)
            enter(exponent);
        if (!exact_)
            return std::nullopt;
        auto const end = static_cast<double>(level) - static_cast<double>(count) * d_;
        // Every subtraction of the stretch, before its rounding, stays in the binade.
        if (end < floor_)
            return std::nullopt;
        return static_cast<float>(end);
    }

    // After a full stretch with the frame peaks given, from a level that
    // after() let fall to `fallen`, where that can be worked out at once. The
    // falling level is one rising value and one subtraction at a time: the
    // stretch ends on the largest of `fallen` and of each frame's peak less
    // the falls of the frames after it. A peak below the binade falls below
    // `fallen`; one in it falls by d a frame as the level does, so long as
    // it stays above floor; one above the binade falls as `above` works it
    // out in its own binade.
    std::optional<float> through(float fallen, float const* peaks, falling_level& above) const
    {
        auto const hi = 2.0 * lo_;
        auto best = static_cast<double>(fallen);
        for (std::int64_t k = 0; k < meter_stretch; ++k) {
            auto const p = static_cast<double>(peaks[k]);
            if (p < lo_)
                continue;
            auto const falls = meter_stretch - 1 - k;
            double left = 0.0;
            if (p >= hi) {
                auto const higher = above.after(peaks[k], falls);
                if (!higher)
                    return std::nullopt;
                left = *higher;
            } else {
                left = p - static_cast<double>(falls) * d_;
                if (left < floor_)
                    return std::nullopt;
            }
            best = left > best ? left : best;
        }
        return static_cast<float>(best);
    }

  private:
    // Negative, zero, subnormal, infinite or NaN levels, binades whose
    // spacing is itself subnormal and a fall that is not positive take the
    // frame-by-frame way (exponent carries the sign bit too).
    void enter(std::uint32_t exponent)
    {
        exponent_ = exponent;
        exact_ = false;
        if (exponent <= 23 || exponent >= 255 || !(fall_ > 0.f))
            return;
        auto const lo = static_cast<double>(std::bit_cast<float>(exponent << 23));
        auto const u = static_cast<double>(std::bit_cast<float>((exponent - 23) << 23));
        auto const steps = static_cast<double>(fall_) / u;
        auto const whole = std::floor(steps);
        if (steps - whole == 0.5)
            return;
        d_ = (steps - whole < 0.5 ? whole : whole + 1.0) * u;
        lo_ = lo;
        floor_ = lo + d_ + u;
        exact_ = true;
    }

    float fall_;
    std::uint32_t exponent_ = 0;
    bool exact_ = false;
    double d_ = 0.0;
    double lo_ = 0.0;
    double floor_ = 0.0;
};

// Whether every frame of the stretch has |l| > |r| / 2^28 or r == 0; four at
// a time where the processor has vector comparisons.
bool plain_centre(float const* l, float const* r, std::int64_t n)
{
#if defined(__SSE2__)
    if (n % 4 == 0) {
        auto const magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        auto const share = _mm_set1_ps(0x1p-28f);
        auto const zero = _mm_setzero_ps();
        auto all = _mm_castsi128_ps(_mm_set1_epi32(-1));
        for (std::int64_t k = 0; k < n; k += 4) {
            auto const lv = _mm_and_ps(_mm_loadu_ps(l + k), magnitude);
            auto const rv = _mm_loadu_ps(r + k);
            auto const above = _mm_cmpgt_ps(lv, _mm_mul_ps(_mm_and_ps(rv, magnitude), share));
            all = _mm_and_ps(all, _mm_or_ps(above, _mm_cmpeq_ps(rv, zero)));
        }
        return _mm_movemask_ps(all) == 0xf;
    }
#endif
    auto plain = true;
    for (std::int64_t k = 0; k < n; ++k)
        plain = plain && (std::abs(l[k]) > std::abs(r[k]) * 0x1p-28f || r[k] == 0.f);
    return plain;
}

// The left side of the centre panning: l + r cos(pi/2) in double, about
// 6e-17 r. Where |l| is above |r| / 2^28 that share is far below half a step
// of l's float, so l stays l; where r is 0 it adds that zero, which turns a
// -0 left into +0 only when the right's zero is positive. Stretches whose every frame is such are
// only checked (NaN and infinity never pass), the others worked out.
void centre_panning(float* __restrict l, float const* __restrict r, std::int64_t n, double cos_a)
{
    constexpr std::int64_t stretch = 16;
    auto const exact = [&](std::int64_t from, std::int64_t to) {
        for (std::int64_t f = from; f < to; ++f)
            l[f] = static_cast<float>(static_cast<double>(l[f]) + r[f] * cos_a);
    };
    std::int64_t f = 0;
    for (; f + stretch <= n; f += stretch) {
        if (!plain_centre(l + f, r + f, stretch)) {
            exact(f, f + stretch);
            continue;
        }
        // The right's zero, with its sign: -0 + -0 stays -0.
        for (std::int64_t k = f; k < f + stretch; ++k)
            l[k] += std::copysign(0.f, r[k]);
    }
    exact(f, n);
}

} // namespace

void interleave(float const* const* in, float* out, frames_t n, int c)
{
    if (nothing_to_do(n, c))
        return;
    for (int ch = 0; ch < c; ++ch) {
        auto src = in[ch];
        for (std::int64_t f = 0; f < n; ++f)
            out[f * c + ch] = src[f];
    }
}

void deinterleave(float const* in, float* const* out, frames_t n, int c)
{
    deinterleave(in, out, 0, n, c, c);
}

void deinterleave(float const* in, float* const* out, frames_t o, frames_t n, int c)
{
    deinterleave(in, out, o, n, c, c);
}

void deinterleave(float const* in, float* const* out, frames_t o, frames_t n, int c_in, int c_out)
{
    auto c = std::min(c_in, c_out);
    if (nothing_to_do(n, c))
        return;
    for (int ch = 0; ch < c; ++ch) {
        auto dst = out[ch] + o;
        for (std::int64_t f = 0; f < n; ++f)
            dst[f] = in[f * c_in + ch];
    }
}

void merge(float const* const* in, float* const* out, frames_t n, int c)
{
    if (nothing_to_do(n, c))
        return;
    for (int ch = 0; ch < c; ++ch) {
        auto* __restrict dst = out[ch];
        auto const* __restrict src = in[ch];
        for (std::int64_t f = 0; f < n; ++f)
            dst[f] = 0.5f * src[f] + 0.5f * dst[f];
    }
}

void mix(float const* const* in, float* const* out, frames_t n, int c)
{
    mix(in, out, 0, n, c);
}

void mix(float const* const* in, float* const* out, frames_t o, frames_t n, int c)
{
    if (nothing_to_do(n, c))
        return;
    for (int ch = 0; ch < c; ++ch) {
        auto* __restrict dst = out[ch] + o;
        auto const* __restrict src = in[ch] + o;
        for (std::int64_t f = 0; f < n; ++f)
            dst[f] += src[f];
    }
}

void zero(float* const* out, frames_t n, int c)
{
    zero(out, 0, n, c);
}

void zero(float* const* out, frames_t o, frames_t n, int c)
{
    if (nothing_to_do(n, c))
        return;
    for (int ch = 0; ch < c; ++ch)
        std::fill_n(out[ch] + o, static_cast<std::int64_t>(n), 0.f);
}

void gain(float g, float* const* out, frames_t o, frames_t n, int c)
{
    // A unity gain, the common case of every track, changes no sample.
    if (nothing_to_do(n, c) || g == 1.0f)
        return;
    for (int ch = 0; ch < c; ++ch) {
        auto* __restrict dst = out[ch] + o;
        for (std::int64_t f = 0; f < n; ++f)
            dst[f] *= g;
    }
}

float ramp_gain(float current,
                float target,
                float step,
                float* const* out,
                frames_t o,
                frames_t n,
                int c)
{
    return run_ramp(
      current,
      target,
      step,
      n,
      [&](std::int64_t f, float g) {
          for (int ch = 0; ch < c; ++ch)
              out[ch][o + f] *= g;
      },
      [&](std::int64_t f, float g) { gain(g, out, o + f, n - f, c); });
}

float gain(float from,
           float current,
           float target,
           float* const* out,
           frames_t o,
           frames_t n,
           int c,
           int sample_rate,
           float ms)
{
    if (current == target || ms == 0.f) {
        gain(target, out, o, n, c);
        return current;
    }
    return ramp_gain(current, target, ramp_step(from, target, sample_rate, ms), out, o, n, c);
}

void panning(float p, float* const* out, frames_t o, frames_t n, int c)
{
    if (n <= 0 || c < 2)
        return;
    pan_gains g{ pan_angle{ p } };
    auto* __restrict l = out[0] + o;
    auto* __restrict r = out[1] + o;
    // In the centre the right side keeps itself whole (a sine of exactly 1)
    // and only the left takes its tiny cosine share: one side to compute.
    if (g.left && g.sin_a == 1.0) {
        centre_panning(l, r, n, g.cos_a);
        return;
    }
    for (std::int64_t f = 0; f < n; ++f)
        g.apply(l[f], r[f]);
}

float ramp_panning(float current,
                   float target,
                   float step,
                   float* const* out,
                   frames_t o,
                   frames_t n,
                   int c)
{
    if (c < 2)
        return target;
    return run_ramp(
      current,
      target,
      step,
      n,
      [&, ramp = std::optional<pan_ramp>{}](std::int64_t f, float p) mutable {
          if (ramp)
              ramp->move_to(p);
          else
              ramp.emplace(p);
          ramp->gains().apply(out[0][o + f], out[1][o + f]);
      },
      [&](std::int64_t f, float p) { panning(p, out, o + f, n - f, c); });
}

float panning(float from,
              float current,
              float target,
              float* const* out,
              frames_t o,
              frames_t n,
              int c,
              int sample_rate,
              float ms)
{
    if (current == target || ms == 0.f) {
        panning(target, out, o, n, c);
        return target;
    }
    return ramp_panning(current, target, ramp_step(from, target, sample_rate, ms), out, o, n, c);
}

std::pair<float, bool> meter(float level,
                             float const* const* in,
                             frames_t n,
                             int c,
                             int sample_rate)
{
    if (n <= 0)
        return { level, false };
    auto fall = 0.75f / static_cast<float>(sample_rate);
    if (!in)
        return { std::max(level - fall * static_cast<float>(n), 0.f), false };
    if (c <= 0) {
        for (std::int64_t f = 0; f < n; ++f)
            level = std::max(level - fall, 0.f);
        return { level, false };
    }
    // The level of a frame is max(max(level - fall, 0), |x| of each channel),
    // NaN samples skipped. The frame's peak p (at least 0, NaN skipped) is
    // found apart from the level, so each frame adds only max(level - fall, p)
    // to the chain that runs through the block: the same values in half the
    // steps. Within one binade of floats a fall rounds to the same step each
    // frame, so a stretch of 16 frames is mostly worked out at once
    // (falling_level): where its samples all stay below the falling level,
    // which then only falls, and where they rise above it, each peak falling
    // within its own binade.
    // The level passes 1 only by a sample above it or by a
    // level above it from before the block.
    bool clipped = std::max(level - fall, 0.f) > 1.0f;
    auto top = 0.f;
    auto falling = falling_level{ fall };
    auto above = falling_level{ fall };
    std::int64_t f = 0;
    float peaks[meter_stretch];
    for (; f + meter_stretch <= n; f += meter_stretch) {
        auto const p = frame_peaks(in, f, c, peaks);
        top = p > top ? p : top;
        if (auto const fallen = falling.after(level, meter_stretch)) {
            if (p <= *fallen) {
                level = *fallen;
                continue;
            }
            if (auto const through = falling.through(*fallen, peaks, above)) {
                level = *through;
                continue;
            }
        }
        level = metered_peaks(level, fall, peaks);
    }
    for (; f < n; ++f) {
        auto p = 0.f;
        for (int ch = 0; ch < c; ++ch) {
            auto const v = std::abs(in[ch][f]);
            p = v > p ? v : p;
        }
        top = p > top ? p : top;
        level = std::max(level - fall, p);
    }
    // A NaN level stays NaN and, compared with 1, never clips.
    return { level, clipped || (top > 1.0f && !std::isnan(level)) };
}

} // namespace zan::audio
