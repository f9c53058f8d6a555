/*
 * Pins the exact text to_json gives for a Hana-adapted struct: member order, four-space
 * indentation, escaped quotes and unsigned integers written in full.
 */
#include "util/to_json.hpp"

#include <gtest/gtest.h>

#include <boost/hana/adapt_struct.hpp>

#include <cstdint>
#include <string>

namespace zan::util::to_json_test {

struct upload
{
    std::string name;
    std::string original_file_name;
    std::uint32_t author;
    std::uint64_t size;
};

} // namespace zan::util::to_json_test

// The macro has to stand in the global namespace, so the test's namespace closes before it and
// opens again after.
BOOST_HANA_ADAPT_STRUCT(zan::util::to_json_test::upload, name, original_file_name, author, size);

namespace zan::util::to_json_test {
namespace {

TEST(to_json, fields_in_declaration_order_with_four_space_indentation)
{
    // Both integers are the largest of their types, so a detour through a signed type or a double
    // would change the digits.
    upload record{ "Band - \"Song\"", "b.zip", 4294967295u, 18446744073709551615ull };
    EXPECT_EQ(to_json(record),
              "{\n"
              "    \"name\": \"Band - \\\"Song\\\"\",\n"
              "    \"original_file_name\": \"b.zip\",\n"
              "    \"author\": 4294967295,\n"
              "    \"size\": 18446744073709551615\n"
              "}");
}

} // namespace
} // namespace zan::util::to_json_test
