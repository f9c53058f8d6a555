/*
 * Plain message structs registered with Boost.Hana, so generic code can walk their members by
 * name. Each struct needs its adapt line below; a member missing there stays invisible to such
 * code.
 */
#pragma once

#include "util/uuid.hpp"

#include <boost/hana/adapt_struct.hpp>

#include <string>

// Message structures shaped like the remote control's, under an outer
// namespace of the tests' own: the address leaves the outer namespace out.
namespace osc_test_api::zan::v1 {

struct play
{};
struct stop
{};
struct jump
{
    double time;
};
struct repeat
{
    int value;
};
namespace timeline {
// The leading :: in the member type matters: in here a bare zan would find osc_test_api::zan.
struct add
{
    ::zan::util::uuid section_id;
};
} // namespace timeline
namespace track {
struct gain
{
    ::zan::util::uuid track_id;
    float value;
};
} // namespace track
struct status
{
    int playing;
    float time;
    float section_start_time;
    float section_end_time;
    ::zan::util::uuid section_id;
    ::zan::util::uuid next_section_id;
    std::string section_name;
    std::string next_section_name;
};

} // namespace osc_test_api::zan::v1

// These lines stand at global scope because the macro specialises templates inside boost::hana. An
// empty struct is listed by its name alone.
BOOST_HANA_ADAPT_STRUCT(osc_test_api::zan::v1::play);
BOOST_HANA_ADAPT_STRUCT(osc_test_api::zan::v1::stop);
BOOST_HANA_ADAPT_STRUCT(osc_test_api::zan::v1::jump, time);
BOOST_HANA_ADAPT_STRUCT(osc_test_api::zan::v1::repeat, value);
BOOST_HANA_ADAPT_STRUCT(osc_test_api::zan::v1::timeline::add, section_id);
BOOST_HANA_ADAPT_STRUCT(osc_test_api::zan::v1::track::gain, track_id, value);
// Hana visits members in the order given here, which follows the declaration.
BOOST_HANA_ADAPT_STRUCT(osc_test_api::zan::v1::status,
                        playing,
                        time,
                        section_start_time,
                        section_end_time,
                        section_id,
                        next_section_id,
                        section_name,
                        next_section_name);
