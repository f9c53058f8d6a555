#pragma once

#include "model/arrangement/arrangement.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <vector>

// Small hand-built values for the reducer tests: ids that read as numbers and
// arrangements made field by field, without the reducers under test.
namespace zan::model::test {

template<typename Id>
Id id_of(std::uint64_t n)
{
    return Id{ util::uuid{ { n, 0 } } };
}

inline section_id sid(std::uint64_t n)
{
    return id_of<section_id>(n);
}
inline track_id tid(std::uint64_t n)
{
    return id_of<track_id>(n);
}
inline form_id fid(std::uint64_t n)
{
    return id_of<form_id>(n);
}
inline audio_file_id aid(std::uint64_t n)
{
    return id_of<audio_file_id>(n);
}
inline region_id rid(std::uint64_t n)
{
    return id_of<region_id>(n);
}

// The nil section id: a transition to it ends the piece.
inline section_id const end_id{};

inline section make_section(section_id id, std::string name, double duration = 16.0)
{
    auto s = section{};
    s.id = id;
    s.name = std::move(name);
    s.duration = duration;
    return s;
}

inline track make_track(track_id id, std::string name)
{
    auto t = track{};
    t.id = id;
    t.name = std::move(name);
    return t;
}

inline form make_form(form_id id, std::string name)
{
    auto f = form{};
    f.id = id;
    f.name = std::move(name);
    return f;
}

inline region make_region(region_id id, audio_file_id audio, double start = 0.0)
{
    auto r = region{};
    r.id = id;
    r.audio_id = audio;
    r.start_time = start;
    r.duration_raw = 1.0;
    return r;
}

template<typename T>
persist::flex_vector<T> list_of(std::vector<T> const& items)
{
    return persist::flex_vector<T>{ items.begin(), items.end() };
}

// Sections 1..n named "s1".., tracks 1..m named "t1".., forms 1..k named
// "f1"..; every order list in numeric order, the timeline equal to the
// section order, the first form current.
inline arrangement make_arrangement(std::uint64_t sections,
                                    std::uint64_t tracks,
                                    std::uint64_t forms)
{
    auto a = arrangement{};
    for (std::uint64_t i = 1; i <= sections; ++i) {
        a.sections = a.sections.insert(make_section(sid(i), fmt::format("s{}", i)));
        a.section_order = a.section_order.push_back(sid(i));
    }
    for (std::uint64_t i = 1; i <= tracks; ++i) {
        a.tracks = a.tracks.insert(make_track(tid(i), fmt::format("t{}", i)));
        a.track_order = a.track_order.push_back(tid(i));
    }
    for (std::uint64_t i = 1; i <= forms; ++i) {
        a.forms = a.forms.insert(make_form(fid(i), fmt::format("f{}", i)));
        a.form_order = a.form_order.push_back(fid(i));
    }
    a.timeline = a.section_order;
    if (forms > 0)
        a.current_form = fid(1);
    return a;
}

} // namespace zan::model::test
