#pragma once

#include "util/uuid.hpp"

#include <boost/hana/adapt_struct.hpp>

#include <string>

// The remote control's vocabulary: each structure is one OSC message whose
// address is its name below the outer namespace ("/zan/v1/timeline/add") and
// whose arguments are its fields in order.
namespace osc_api_spec::zan::v1 {

struct play
{};
struct stop
{};
struct pause
{};
struct jump
{
    double time; // seconds
};
struct next
{};
struct prev
{};
struct repeat
{
    int value; // on unless 0
};

namespace timeline {
struct clear
{};
struct add
{
    ::zan::util::uuid section_id;
};
struct replace
{
    ::zan::util::uuid section_id;
};
struct replace_next
{
    ::zan::util::uuid section_id;
};
} // namespace timeline

namespace track {
struct gain
{
    ::zan::util::uuid track_id;
    float value; // linear
};
struct panning
{
    ::zan::util::uuid track_id;
    float value;
};
struct mute
{
    ::zan::util::uuid track_id;
    int value;
};
struct solo
{
    ::zan::util::uuid track_id;
    int value;
};
struct premute
{
    ::zan::util::uuid track_id;
    int value;
};
} // namespace track

// Where playback is, sent to the configured peer whenever it changes.
struct status
{
    int playing;              // 1 while playing; 0 stopped or paused
    float time;               // playhead, seconds
    float section_start_time; // of the current item; 0 without one
    float section_end_time;
    ::zan::util::uuid section_id; // nil without a current item
    ::zan::util::uuid next_section_id;
    std::string section_name; // empty also for a section no longer there
    std::string next_section_name;
};

// Floats by value, so a NaN always differs and 0 equals -0.
bool operator!=(status const& a, status const& b);
inline bool operator==(status const& a, status const& b)
{
    return !(a != b);
}

} // namespace osc_api_spec::zan::v1

BOOST_HANA_ADAPT_STRUCT(osc_api_spec::zan::v1::play);
BOOST_HANA_ADAPT_STRUCT(osc_api_spec::zan::v1::stop);
BOOST_HANA_ADAPT_STRUCT(osc_api_spec::zan::v1::pause);
BOOST_HANA_ADAPT_STRUCT(osc_api_spec::zan::v1::jump, time);
BOOST_HANA_ADAPT_STRUCT(osc_api_spec::zan::v1::next);
BOOST_HANA_ADAPT_STRUCT(osc_api_spec::zan::v1::prev);
BOOST_HANA_ADAPT_STRUCT(osc_api_spec::zan::v1::repeat, value);
BOOST_HANA_ADAPT_STRUCT(osc_api_spec::zan::v1::timeline::clear);
BOOST_HANA_ADAPT_STRUCT(osc_api_spec::zan::v1::timeline::add, section_id);
BOOST_HANA_ADAPT_STRUCT(osc_api_spec::zan::v1::timeline::replace, section_id);
BOOST_HANA_ADAPT_STRUCT(osc_api_spec::zan::v1::timeline::replace_next, section_id);
BOOST_HANA_ADAPT_STRUCT(osc_api_spec::zan::v1::track::gain, track_id, value);
BOOST_HANA_ADAPT_STRUCT(osc_api_spec::zan::v1::track::panning, track_id, value);
BOOST_HANA_ADAPT_STRUCT(osc_api_spec::zan::v1::track::mute, track_id, value);
BOOST_HANA_ADAPT_STRUCT(osc_api_spec::zan::v1::track::solo, track_id, value);
BOOST_HANA_ADAPT_STRUCT(osc_api_spec::zan::v1::track::premute, track_id, value);
BOOST_HANA_ADAPT_STRUCT(osc_api_spec::zan::v1::status,
                        playing,
                        time,
                        section_start_time,
                        section_end_time,
                        section_id,
                        next_section_id,
                        section_name,
                        next_section_name);
