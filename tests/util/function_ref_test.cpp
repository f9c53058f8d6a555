#include "util/function_ref.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zan::util {
namespace {

int twice(int x)
{
    return 2 * x;
}

TEST(function_ref, calls_the_referenced_object_itself_not_a_copy)
{
    int calls = 0;
    auto count = [&calls](int x) {
        ++calls;
        return x + calls;
    };
    function_ref<int(int)> ref = count;
    EXPECT_EQ(ref(10), 11);
    EXPECT_EQ(ref(10), 12);
    EXPECT_EQ(calls, 2);

    // A mutable lambda keeps its state in the object referenced.
    auto counter = [n = 0]() mutable { return ++n; };
    function_ref<int()> next = counter;
    next();
    next();
    EXPECT_EQ(counter(), 3);
}

TEST(function_ref, takes_functions_const_objects_and_move_only_arguments)
{
    function_ref<int(int)> f = twice;
    EXPECT_EQ(f(21), 42);

    auto const prefix = [](std::string const& s) { return "x" + s; };
    function_ref<std::string(std::string const&)> g = prefix;
    EXPECT_EQ(g("y"), "xy");

    auto take = [](std::unique_ptr<int> p) { return *p; };
    function_ref<int(std::unique_ptr<int>)> h = take;
    EXPECT_EQ(h(std::make_unique<int>(7)), 7);

    // Copies refer to the same callable.
    auto copy = f;
    EXPECT_EQ(copy(1), 2);
}

} // namespace
} // namespace zan::util
