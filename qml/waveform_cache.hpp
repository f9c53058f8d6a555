#pragma once

#include "audio/recording_buffer.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace zan::qml {

// The root's cache of waveform peaks, handed by reference to what shows
// audio. For now it keeps only the peaks of growing recordings, per buffer,
// channel and bin size; the painted waveform fills and reads it.
class waveform_cache
{
  public:
    struct recording_key
    {
        // The sample data of the recording's channel; stable while it grows.
        void const* samples = nullptr;
        int channel = 0;
        std::int64_t bin_size = 0;

        friend bool operator==(recording_key const&, recording_key const&) = default;
    };

    struct recording_key_hash
    {
        std::size_t operator()(recording_key const& k) const
        {
            auto h = std::hash<void const*>{}(k.samples);
            h ^= std::hash<int>{}(k.channel) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
            h ^= std::hash<std::int64_t>{}(k.bin_size) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
            return h;
        }
    };

    // Minimum and maximum per bin, interleaved, for the bins seen so far.
    using peaks = std::vector<float>;

    std::unordered_map<recording_key, peaks, recording_key_hash> recordings;

    // Forgets every recording's peaks; done whenever recording starts or ends.
    void clear_recordings() { recordings.clear(); }
};

} // namespace zan::qml
