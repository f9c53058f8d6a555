/*
 * Makes repeatable test signals, runs them through a processor in place and measures the result.
 * Signals are one vector per channel, and render_in_blocks hands a callback pointers into those
 * vectors, so its output overwrites its input and a test that needs the input copies it first.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace zan::test {

template<class T>
using planar = std::vector<std::vector<T>>;

template<class T>
std::vector<T> sine(double frequency, double sample_rate, int frames, double amplitude = 1.0)
{
    std::vector<T> out(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<T>(
          amplitude * std::sin(2.0 * std::numbers::pi * frequency * i / sample_rate));
    return out;
}

// Deterministic white noise in [-amplitude, amplitude].
template<class T>
std::vector<T> noise(int frames, unsigned seed, double amplitude = 0.5)
{
    std::vector<T> out(static_cast<std::size_t>(frames));
    // Unsigned arithmetic wraps, so a seed gives the same sequence on each run.
    unsigned state = seed * 2654435761u + 1u;
    for (auto& s : out) {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits of a 32-bit state map to [-1, 1) before scaling: 1 << 23 gives 0.5 * 2
        // - 1 = 0.
        s = static_cast<T>(amplitude * ((state >> 8) / double(1u << 24) * 2.0 - 1.0));
    }
    return out;
}

template<class T>
double rms(std::vector<T> const& x, int start, int count)
{
    double sum = 0.0;
    for (int i = start; i < start + count; ++i)
        sum += double(x[static_cast<std::size_t>(i)]) * double(x[static_cast<std::size_t>(i)]);
    return std::sqrt(sum / count);
}

inline double to_db(double ratio)
{
    return 20.0 * std::log10(ratio);
}

// Feeds the channels through `process(T** channels, int channel_count, int frames)`
// in blocks of at most `block` frames, in place.
template<class T, class F>
void render_in_blocks(planar<T>& channels, int block, F&& process)
{
    // The first channel sets the length, so there must be one, and the others must be at least as
    // long.
    const int frames = static_cast<int>(channels.front().size());
    std::vector<T*> pointers(channels.size());
    for (int start = 0; start < frames; start += block) {
        const int n = std::min(block, frames - start);
        for (std::size_t c = 0; c < channels.size(); ++c)
            pointers[c] = channels[c].data() + start;
        process(pointers.data(), static_cast<int>(channels.size()), n);
    }
}

} // namespace zan::test
