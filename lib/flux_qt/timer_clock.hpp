#pragma once

#include "lib/flux/clock.hpp"

#include <QObject>

#include <cstdint>
#include <functional>

namespace zan::flux {

// The application's store clock: the steady clock, with each waiting task
// on a precise Qt timer of the thread that made it. Nothing throws into Qt:
// a task that throws is logged. Dropping the clock drops its tasks.
class timer_clock final
  : public QObject
  , public clock
{
  public:
    time_point now() const override;
    void after(duration delay, std::function<void()> task) override;
    void cancel_all() override { ++generation_; }

  private:
    // Tasks asked for before the last cancel_all carry an older one.
    std::uint64_t generation_ = 0;
};

} // namespace zan::flux
