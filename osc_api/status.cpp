#include "osc_api/status.hpp"

#include "model/timeline/time_pos.hpp"

namespace osc_api_spec::zan::v1 {

bool operator!=(status const& a, status const& b)
{
    return a.playing != b.playing || a.time != b.time ||
           a.section_start_time != b.section_start_time ||
           a.section_end_time != b.section_end_time || a.section_id != b.section_id ||
           a.next_section_id != b.next_section_id || a.section_name != b.section_name ||
           a.next_section_name != b.next_section_name;
}

} // namespace osc_api_spec::zan::v1

namespace zan::osc_api {

osc_api_spec::zan::v1::status get_status(bool playing,
                                         std::chrono::duration<double> time,
                                         std::uint64_t index,
                                         model::arrangement const& a,
                                         model::timeline_state const& timeline)
{
    auto const& items = timeline.items;
    if (!playing)
        index =
          static_cast<std::uint64_t>(model::timeline_item_at(items, time.count()) - items.begin());

    osc_api_spec::zan::v1::status s{};
    s.playing = playing ? 1 : 0;
    s.time = static_cast<float>(time.count());
    if (index < items.size()) {
        auto const& item = items[index];
        s.section_start_time = static_cast<float>(item.start);
        s.section_end_time = static_cast<float>(item.end);
        s.section_id = item.section_id.value;
        s.section_name = a.sections[item.section_id].name;
    }
    // Written so that the largest index cannot wrap around to 0.
    if (index < items.size() && index + 1 < items.size()) {
        auto const& following = items[index + 1];
        s.next_section_id = following.section_id.value;
        s.next_section_name = a.sections[following.section_id].name;
    }
    return s;
}

} // namespace zan::osc_api
