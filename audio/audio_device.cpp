/*
 * Intersects two sample-rate lists in a single merge pass, which relies on both being ascending;
 * without a shared rate the result is empty.
 */
#include "audio/audio_device.hpp"

#include <algorithm>
#include <iterator>
#include <vector>

namespace zan::audio {

persist::array<int> common_sample_rates(persist::array<int> const& a, persist::array<int> const& b)
{
    std::vector<int> common;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(common));
    return { common.begin(), common.end() };
}

} // namespace zan::audio
