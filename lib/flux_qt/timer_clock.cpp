/*
 * Turns a delay into a single-shot Qt timer whose callback runs the task only if no cancel_all
 * came in between.
 */
#include "lib/flux_qt/timer_clock.hpp"

#include "lib/flux/log.hpp"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <climits>
#include <utility>

namespace zan::flux {

clock::time_point timer_clock::now() const
{
    return std::chrono::steady_clock::now();
}

void timer_clock::after(duration delay, std::function<void()> task)
{
    // Rounds up to whole milliseconds, so 1.2 ms becomes 2; a negative delay becomes 0.
    auto const ms = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
    auto const bounded = static_cast<int>(std::clamp<long long>(ms, 0, INT_MAX));
    QTimer::singleShot(
      bounded, Qt::PreciseTimer, this, [this, generation = generation_, task = std::move(task)] {
          if (generation != generation_)
              return;
          try {
              task();
          } catch (...) {
              detail::log_uncaught("clock task");
          }
      });
}

} // namespace zan::flux
