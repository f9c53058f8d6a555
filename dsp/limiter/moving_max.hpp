#pragma once

#include <array>
#include <cstddef>

namespace zan::dsp::limiter {

// Running maximum over the current value and the `window` values before it,
// kept as a non-increasing deque beside a history of the pushed values.
template <class T, std::size_t Size>
class moving_max
{
    static_assert((Size & (Size - 1)) == 0, "ring size must be a power of two");
    static constexpr int mask = static_cast<int>(Size) - 1;
    static constexpr int capacity = static_cast<int>(Size);

public:
    void set_window(int frames) { window_ = frames; }
    int window() const { return window_; }

    void fill_history(T value) { history_.fill(value); }

    T push(T value)
    {
        history_index_ = (history_index_ + 1) & mask;
        history_[history_index_] = value;

        while (count_ > 0 && value > deque_[back_]) {
            --count_;
            if (count_ > 0)
                back_ = (back_ - 1) & mask;
        }
        if (count_ == capacity)
            --count_; // full only after a history reset left entries that never expire: drop the oldest
        if (count_ > 0)
            back_ = (back_ + 1) & mask;
        deque_[back_] = value;
        ++count_;

        const T front = deque_[front_index()];
        if (history_[(history_index_ - window_) & mask] == front)
            --count_;
        return front;
    }

private:
    int front_index() const { return (back_ - count_ + 1) & mask; }

    std::array<T, Size> deque_{};
    int back_ = 0;
    int count_ = 0;
    std::array<T, Size> history_{};
    int history_index_ = 0;
    int window_ = 0;
};

} // namespace zan::dsp::limiter
