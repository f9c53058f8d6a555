#pragma once

#include <gtest/gtest.h>

#include <string>

namespace zan::model::test {

// Runs f and expects it to throw Error with exactly this text.
template<typename Error, typename F>
void expect_error_text(F&& f, std::string const& text)
{
    try {
        f();
        ADD_FAILURE() << "no error, expected " << text;
    } catch (Error const& e) {
        EXPECT_EQ(std::string{ e.what() }, text);
    }
}

} // namespace zan::model::test
