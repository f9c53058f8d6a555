#pragma once

#include "format/json/read.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace zan::format::test {

// Reads the text into a default R and returns what it threw: the exception's
// text, prefixed by "cereal: " for cereal's types, or "" if nothing was thrown.
template<typename R>
std::string read_error(std::string_view text)
{
    try {
        static_cast<void>(json::from_text<R>(text));
    } catch (cereal::Exception const& e) {
        return std::string{ "cereal: " } + e.what();
    } catch (std::exception const& e) {
        return e.what();
    }
    return "";
}

} // namespace zan::format::test
