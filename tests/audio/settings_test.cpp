/*
 * Pins down the JSON form of the audio settings and the names of the enums. Reading starts from
 * the defaults and replaces just the keys that are present, so partial text still gives complete
 * settings. Writing must match a literal text exactly, and that same text is then read back and
 * compared with the original object. Bad values and unknown enum names must surface as
 * std::runtime_error.
 */
#include "audio/settings.hpp"

#include <gtest/gtest.h>

namespace zan::audio {
namespace {

TEST(audio_settings, an_empty_object_reads_as_the_defaults)
{
    EXPECT_EQ(settings_from_json("{}"), settings{});
}

TEST(audio_settings, json_writes_every_key_in_order_and_reads_back)
{
    settings const s{
        .device = "Out \"1\"",
        .channels = 4,
        .sample_rate = 48000,
        .buffer_size = 256,
        .resampling = resampling_type::best,
        .bit_depth = 24,
        .compression = 0.5,
        .input_device = "In",
        .in_channels = 1,
        .system_latency = 37,
    };

    auto text = to_json(s);
    // Compared as one string, so a change in key order, indentation, number format or quote
    // escaping fails here even if the text would still read back correctly.
    EXPECT_EQ(text,
              "{\n"
              "    \"device\": \"Out \\\"1\\\"\",\n"
              "    \"channels\": 4,\n"
              "    \"sample_rate\": 48000,\n"
              "    \"buffer_size\": 256,\n"
              "    \"resampling\": \"best\",\n"
              "    \"bit_depth\": 24,\n"
              "    \"compression\": 0.5,\n"
              "    \"input_device\": \"In\",\n"
              "    \"in_channels\": 1,\n"
              "    \"system_latency\": 37\n"
              "}");
    EXPECT_EQ(settings_from_json(text), s);
}

TEST(audio_settings, missing_keys_keep_their_defaults)
{
    // The unknown key holds an array, which shows that unrecognised entries are skipped whatever
    // their type.
    auto s =
      settings_from_json(R"({"sample_rate": 96000, "resampling": "medium", "unknown": [1, 2]})");
    settings expected;
    expected.sample_rate = 96000;
    expected.resampling = resampling_type::medium;
    EXPECT_EQ(s, expected);
}

TEST(audio_settings, bad_input_is_rejected)
{
    // Enum names are case-sensitive: "best" is accepted, "Best" is not.
    EXPECT_THROW(settings_from_json(R"({"resampling": "Best"})"), std::runtime_error);
    // A known key of the wrong type throws; it does not fall back to the default as a missing key
    // does.
    EXPECT_THROW(settings_from_json(R"({"channels": "two"})"), std::runtime_error);
    EXPECT_THROW(settings_from_json("not json"), std::runtime_error);
}

TEST(audio_enums, names_round_trip_and_unknowns_throw)
{
    for (auto [value, name] : { std::pair{ resampling_type::best, "best" },
                                { resampling_type::medium, "medium" },
                                { resampling_type::fast, "fast" } }) {
        EXPECT_EQ(to_string(value), name);
        EXPECT_EQ(to_enum<resampling_type>(name), value);
    }
    for (auto [value, name] : { std::pair{ error_type::clear, "clear" },
                                { error_type::system, "system" },
                                { error_type::config, "config" },
                                { error_type::file, "file" } }) {
        EXPECT_EQ(to_string(value), name);
        EXPECT_EQ(to_enum<error_type>(name), value);
    }
    EXPECT_EQ(to_string(error_type::config), "config");

    try {
        to_string(static_cast<error_type>(9));
        // FAIL records the failure and returns from the test instead of throwing, so the catch
        // below cannot swallow it.
        FAIL();
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "unknown enum value");
    }
    try {
        to_enum<resampling_type>("FAST");
        FAIL();
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "unknown enum name");
    }
}

} // namespace
} // namespace zan::audio
