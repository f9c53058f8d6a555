/*
 * Runs scope_of over the eight combinations of shift, control and alt for six controls, and
 * compares the scope it returns with a table. Scopes are compared as text so that a failure prints
 * a word.
 */
#include "model/editor/track_scope.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zan::model {
namespace {

std::string text_of(track_scope s)
{
    switch (s) {
        case track_scope::track:
            return "track";
        case track_scope::selection:
            return "selection";
        case track_scope::all:
            return "all";
    }
    // Reached only by a value outside the three enumerators; leaving out a default label lets
    // compilers warn when one is added.
    return "?";
}

// Every combination of the three modifiers, for the two families of
// controls: what the header's tooltips promise.
TEST(track_scope, each_control_reaches_the_tracks_its_modifiers_name)
{
    struct row
    {
        bool shift, control, alt;
        track_scope mix;    // gain, panning, routing
        track_scope toggle; // mute, solo, premute
    };
    using enum track_scope;
    // For the mix controls, control gives the selection, shift with control gives all, and alt
    // changes nothing. For the toggles, shift gives the selection and wins over alt, alt without
    // shift gives all, and control changes nothing.
    row const rows[] = {
        { false, false, false, track, track },    { true, false, false, track, selection },
        { false, true, false, selection, track }, { false, false, true, track, all },
        { true, true, false, all, selection },    { true, false, true, track, selection },
        { false, true, true, selection, all },    { true, true, true, all, selection },
    };
    for (auto const& r : rows) {
        auto const held = key_modifiers{ r.shift, r.control, r.alt };
        SCOPED_TRACE(std::string{ "shift " } + (r.shift ? "1" : "0") + " control " +
                     (r.control ? "1" : "0") + " alt " + (r.alt ? "1" : "0"));
        for (auto c : { track_control::gain, track_control::panning, track_control::routing })
            EXPECT_EQ(text_of(scope_of(c, held)), text_of(r.mix)) << static_cast<int>(c);
        for (auto c : { track_control::mute, track_control::solo, track_control::premute })
            EXPECT_EQ(text_of(scope_of(c, held)), text_of(r.toggle)) << static_cast<int>(c);
    }
}

} // namespace
} // namespace zan::model
