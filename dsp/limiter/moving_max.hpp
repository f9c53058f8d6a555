#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <vector>

namespace zan::dsp::limiter {

// Running maximum over the current value and the `window` values before it,
// kept as a non-increasing deque beside a history of the pushed values. Both
// rings are sized on the user thread for the longest window.
template<class T>
class moving_max
{
  public:
    // User thread: room for windows up to `longest` frames. Rings that have
    // to change size start over empty.
    void reserve(int longest)
    {
        auto const size = std::bit_ceil(static_cast<std::size_t>(std::max(longest, 0)) + 1);
        if (size == history_.size())
            return;
        deque_.assign(size, T{});
        history_.assign(size, T{});
        mask_ = static_cast<int>(size) - 1;
        back_ = count_ = history_index_ = 0;
    }

    // Never longer than the history holds.
    void set_window(int frames) { window_ = frames < mask_ ? frames : mask_; }
    int window() const { return window_; }

    void fill_history(T value) { history_.assign(history_.size(), value); }

    T push(T value)
    {
        history_index_ = (history_index_ + 1) & mask_;
        history_[at(history_index_)] = value;

        while (count_ > 0 && value > deque_[at(back_)]) {
            --count_;
            if (count_ > 0)
                back_ = (back_ - 1) & mask_;
        }
        if (count_ == mask_ + 1)
            --count_; // full only after a history reset left entries that never expire: drop the
                      // oldest
        if (count_ > 0)
            back_ = (back_ + 1) & mask_;
        deque_[at(back_)] = value;
        ++count_;

        const T front = deque_[at(front_index())];
        if (history_[at((history_index_ - window_) & mask_)] == front)
            --count_;
        return front;
    }

  private:
    static std::size_t at(int index) { return static_cast<std::size_t>(index); }
    int front_index() const { return (back_ - count_ + 1) & mask_; }

    std::vector<T> deque_ = std::vector<T>(1, T{});
    std::vector<T> history_ = std::vector<T>(1, T{});
    int mask_ = 0;
    int back_ = 0;
    int count_ = 0;
    int history_index_ = 0;
    int window_ = 0;
};

} // namespace zan::dsp::limiter
