/*
 * Builds the playback status for the peer, tells whether two differ, and shrinks one to a byte
 * limit. get_status() combines the player's values with the arrangement's section names;
 * fit_in_datagram() then shortens those names until the encoded message fits.
 */
#include "osc_api/status.hpp"

#include "model/timeline/time_pos.hpp"
#include "net/osc.hpp"
#include "net/udp_client.hpp"
#include "util/text_name.hpp"

#include <algorithm>

namespace osc_api_spec::zan::v1 {

// Compares field by field: a field added to the status must be added here too, or a change in it
// alone goes unnoticed.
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

namespace {

// No more of a name than a datagram could carry: a status is made, compared
// and encoded at every tick, whatever the name's length.
std::string datagram_part(std::string const& name)
{
    return std::string{ util::utf8_prefix(name, net::max_udp_payload) };
}

} // namespace

osc_api_spec::zan::v1::status get_status(bool playing,
                                         std::chrono::duration<double> time,
                                         std::uint64_t index,
                                         model::arrangement const& a,
                                         model::timeline_state const& timeline)
{
    auto const& items = timeline.items;
    // When not playing, the item is looked up by time instead of the given index. An end iterator
    // becomes items.size(), which the checks below treat as no item.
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
        s.section_name = datagram_part(a.sections[item.section_id].name);
    }
    // Written so that the largest index cannot wrap around to 0.
    if (index < items.size() && index + 1 < items.size()) {
        auto const& following = items[index + 1];
        s.next_section_id = following.section_id.value;
        s.next_section_name = datagram_part(a.sections[following.section_id].name);
    }
    return s;
}

namespace {

// The text cut to at most `size` bytes, never inside a UTF-8 sequence.
void cut_text(std::string& text, std::size_t size)
{
    if (text.size() <= size)
        return;
    // text[size] is the first byte to go. While it is a continuation byte, its character would be
    // split, so the cut moves back: "aé" (61 C3 A9) cut to 2 bytes steps back to 1 and leaves "a".
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xc0) == 0x80)
        --size;
    text.resize(size);
}

} // namespace

bool fit_in_datagram(osc_api_spec::zan::v1::status& status, std::size_t max_bytes)
{
    bool cut = false;
    // Measured anew each round, since OSC pads strings to four bytes and a cut may save less than
    // it removes. Each round removes at least one byte, so the loop ends.
    for (auto size = net::osc::encoded_size(status); size > max_bytes;
         size = net::osc::encoded_size(status)) {
        auto& longer = status.section_name.size() >= status.next_section_name.size()
                         ? status.section_name
                         : status.next_section_name;
        // Both names are empty, so nothing is left to cut; the status may still exceed the limit.
        if (longer.empty())
            break;
        // Removes the excess but no more than the name holds: 20 bytes over with a 12-byte name
        // empties it, and the next round turns to the other.
        cut_text(longer, longer.size() - std::min(longer.size(), size - max_bytes));
        cut = true;
    }
    return cut;
}

} // namespace zan::osc_api
