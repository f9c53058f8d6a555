#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zan::test {

// Steps a store and its manual loop until `done` holds, while workers on
// other threads finish their jobs; fails the test after a bound.
template<typename Loop, typename Store, typename Done>
void step_until(Loop& loop, Store& store, Done done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{ 20 };
    for (;;) {
        loop.run();
        store.step();
        if (done())
            return;
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "timed out waiting for the store";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds{ 1 });
    }
}

} // namespace zan::test
