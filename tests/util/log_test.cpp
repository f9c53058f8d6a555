#include "util/log.hpp"

#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A value whose formatting fails, as a faulty formatter's would.
struct unprintable
{};

} // namespace

template<>
struct fmt::formatter<unprintable> : fmt::formatter<std::string_view>
{
    template<typename Context>
    auto format(unprintable, Context&) const -> decltype(std::declval<Context&>().out())
    {
        throw std::runtime_error{ "cannot print" };
    }
};

namespace {

using zan::logging::level;

TEST(log, each_level_writes_its_formatted_line_at_that_level)
{
    zan::test::log_capture log;
    zan::logging::trace("t {}", 1);
    zan::logging::debug("d {:.2f}", 0.5);
    zan::logging::info("i {} {}", std::string{ "a" }, 'b');
    zan::logging::warn("w {:>3}", 7);
    zan::logging::error("e {}", "x");
    zan::logging::critical("c {}", true);
    auto const entries = log.entries();
    ASSERT_EQ(entries.size(), 6u);
    std::vector<spdlog::level::level_enum> const levels{
        spdlog::level::trace, spdlog::level::debug, spdlog::level::info,
        spdlog::level::warn,  spdlog::level::err,   spdlog::level::critical
    };
    std::vector<std::string> const texts{ "t 1", "d 0.50", "i a b", "w   7", "e x", "c true" };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].level, levels[i]) << i;
        EXPECT_EQ(entries[i].text, texts[i]) << i;
    }
}

TEST(log, a_line_without_arguments_is_written_as_it_stands)
{
    zan::test::log_capture log;
    zan::logging::info("braces {} stay");
    zan::logging::write(level::warn, "as {it} stands");
    EXPECT_EQ(log.texts(), (std::vector<std::string>{ "braces {} stay", "as {it} stands" }));
}

TEST(log, lines_below_the_loggers_level_are_not_written)
{
    zan::test::log_capture log;
    spdlog::default_logger_raw()->set_level(spdlog::level::warn);
    zan::logging::info("hidden {}", 1);
    zan::logging::debug("hidden");
    zan::logging::warn("shown {}", 2);
    EXPECT_EQ(log.texts(), std::vector<std::string>{ "shown 2" });
}

TEST(log, a_line_that_fails_to_format_logs_the_failure_and_throws_nothing)
{
    zan::test::log_capture log;
    EXPECT_NO_THROW(zan::logging::info("value {}", unprintable{}));
    auto const entries = log.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, spdlog::level::err);
    EXPECT_EQ(entries[0].text, "cannot print");
}

} // namespace
