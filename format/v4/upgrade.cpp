/*
 * Turns the times of a version-3 document from seconds into beats. The entry point checks the
 * tempo once and then passes it by reference through convert, which hands it on to the apply
 * functions here. They share one formula for positions and lengths, while the zoom needs its
 * inverse. None of them checks the tempo again, so a conversion started without going through
 * upgrade must bring a finite tempo above 0 itself.
 */
#include "format/v4/upgrade.hpp"

#include "format/convert.hpp"

#include <fmt/format.h>

#include <cmath>
#include <stdexcept>

namespace zan::format {
namespace {

// Tempo counts beats per minute, so 3 seconds at 120 give 120 × 3 / 60 = 6 beats. The cast comes
// first, so the multiplication is done in double rather than float.
double beats(duration seconds, float tempo)
{
    return static_cast<double>(tempo) * seconds.count / 60.0;
}

} // namespace

// Every pair below is first converted field by field; only the times that
// change unit are then set again. Inner records come first, so the outer
// conversions see their specialisations.

template<>
struct converter<v4::region, v3::region>
{
    static v4::region apply(v3::region const& from, float const& tempo)
    {
        auto out = convert_generic<v4::region>(from, tempo);
        out.start_time = beats(from.start_time, tempo);
        return out;
    }
};

template<>
struct converter<v4::section, v3::section>
{
    static v4::section apply(v3::section const& from, float const& tempo)
    {
        auto out = convert_generic<v4::section>(from, tempo);
        out.duration = beats(from.duration, tempo);
        return out;
    }
};

template<>
struct converter<v4::view_state, v3::view_state>
{
    static v4::view_state apply(v3::view_state const& from, float const& tempo)
    {
        auto out = convert_generic<v4::view_state>(from, tempo);
        // A scale runs the other way from a time: one beat lasts 60 / tempo seconds, so 40 pixels
        // per second at 120 become 20 pixels per beat. This divides by the tempo, so 0 must have
        // been refused before.
        out.pixels_per_b = from.pixels_per_s * 60.0 / static_cast<double>(tempo);
        return out;
    }
};

template<>
struct converter<v4::playback, v3::playback>
{
    static v4::playback apply(v3::playback const& from, float const& tempo)
    {
        auto out = convert_generic<v4::playback>(from, tempo);
        out.start_time = beats(from.start_time, tempo);
        out.loop_start_time = beats(from.loop_start_time, tempo);
        // One constant tempo and a shared zero point mean that a length scales by the same factor
        // as a position, with no offset to take off.
        out.loop_duration = beats(from.loop_duration, tempo);
        return out;
    }
};

template<>
struct converter<v4::cursor, v3::cursor>
{
    static v4::cursor apply(v3::cursor const& from, float const& tempo)
    {
        // Filled by position, so reordering the members of v4::cursor would change what these
        // values mean.
        return { from.tracks, beats(from.time, tempo), 0 };
    }
};

template<>
struct converter<v4::time_selection, v3::time_selection>
{
    static v4::time_selection apply(v3::time_selection const& from, float const& tempo)
    {
        return { from.tracks, beats(from.start, tempo), beats(from.end, tempo), 0.0, 0 };
    }
};

template<>
struct converter<v4::timeline_pick, v3::timeline_pick>
{
    static v4::timeline_pick apply(v3::timeline_pick const& from, float const& tempo)
    {
        auto out = convert_generic<v4::timeline_pick>(from, tempo);
        out.start = beats(from.start, tempo);
        out.end = beats(from.end, tempo);
        return out;
    }
};

v4::document v4::upgrade(v3::document const& from, float const& tempo)
{
    // NaN fails both tests, infinity just the first, and zero or a negative tempo just the second.
    // The check stands before convert, so no partly converted document comes out.
    if (!std::isfinite(tempo) || !(tempo > 0.0f))
        throw std::runtime_error{ fmt::format("invalid tempo: {}", tempo) };
    return convert<v4::document>(from, tempo);
}

} // namespace zan::format
