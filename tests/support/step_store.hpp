#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string_view>
#include <thread>

namespace zan::test {

// Steps a store and its manual loop until `done` holds, while workers on
// other threads finish their jobs; fails the test, naming what it waited
// for, after a bound that only a hung job reaches, however loaded the
// machine.
template<typename Loop, typename Store, typename Done>
void step_until(Loop& loop,
                Store& store,
                Done done,
                std::string_view waited_for = "the store to finish its work")
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes{ 3 };
    for (;;) {
        loop.run();
        store.step();
        if (done())
            return;
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "timed out waiting for " << waited_for;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds{ 1 });
    }
}

} // namespace zan::test
