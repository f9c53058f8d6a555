/*
 * Checks the value behaviour of a document and of the variant that says where it came from. One
 * test pins the index and the inequality of the location alternatives; the other changes a copy
 * one field at a time and expects it to differ from the original.
 */
#include "model/document/document.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>

using namespace zan;
using namespace zan::model;

TEST(document_location, starts_as_none_and_keeps_its_alternatives_in_order)
{
    document_location none;
    EXPECT_EQ(none.index(), 0u);
    EXPECT_TRUE(std::holds_alternative<document_location_none>(none));
    EXPECT_EQ(document_location{ document_location_url{ "https://a/b" } }.index(), 1u);
    EXPECT_EQ(document_location{ document_location_file{ "/a/b.zancomposer" } }.index(), 2u);
    EXPECT_EQ(document_location{ document_location_bundle_file{ "/a/b.zip" } }.index(), 3u);
    EXPECT_EQ(document_location{ document_location_bundle_url{ "" } }.index(), 4u);
    // The same text under another alternative is another place.
    EXPECT_NE(document_location{ document_location_url{ "x" } },
              document_location{ document_location_bundle_url{ "x" } });
}

TEST(document, equal_only_when_all_four_fields_are)
{
    document_t base;
    base.version = { 10, 0, 0 };
    base.arrangement.bpm = 100.0;
    base.saved_with_composer_version = "abc";
    document_t const copy = base;
    EXPECT_EQ(copy, base);

    // Each entry changes one field to a value the base does not have, such as bpm from 100 to 101.
    // A new field needs its own entry to be covered.
    std::function<void(document_t&)> const changes[] = {
        [](document_t& d) { d.version.patch = 1; },
        [](document_t& d) { d.arrangement.bpm = 101.0; },
        [](document_t& d) { d.editor.view.offset_x = 1.0; },
        [](document_t& d) { d.saved_with_composer_version = "abd"; },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        // A fresh copy each time keeps changes from piling up, where an earlier difference would
        // hide a field that equality ignores.
        document_t changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base) << i;
    }
}
