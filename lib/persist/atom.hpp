#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

namespace zan::persist {

// A thread-safe cell holding one value. Updates compute the new value outside
// any lock and retry when another thread changed the cell meanwhile. The cell
// is guarded only for the few instructions that copy or swap its pointer, and
// a replaced value is released after the guard is let go.
template<class T>
class atom
{
    using ptr = std::shared_ptr<const T>;

  public:
    atom()
      : p_(std::make_shared<const T>())
    {
    }
    explicit atom(T v)
      : p_(std::make_shared<const T>(std::move(v)))
    {
    }
    atom(const atom&) = delete;
    atom& operator=(const atom&) = delete;

    // Any thread.
    T load() const { return *current(); }
    // Any thread.
    void store(T v) { swap(std::make_shared<const T>(std::move(v))); }
    // Any thread; gives back the value replaced.
    T exchange(T v) { return *swap(std::make_shared<const T>(std::move(v))); }

    // Any thread; f may run more than once, so it must have no side effects.
    // Gives back the value stored.
    template<class F>
    T update(F&& f)
    {
        for (ptr seen = current();;) {
            ptr next = std::make_shared<const T>(f(*seen));
            ptr replaced = next;
            ptr latest;
            {
                guard g(busy_);
                if (p_ == seen)
                    p_.swap(replaced);
                else
                    latest = p_;
            }
            if (!latest)
                return *next;
            seen = std::move(latest);
        }
    }

  private:
    struct guard
    {
        explicit guard(std::atomic<bool>& busy)
          : busy_(busy)
        {
            while (busy_.exchange(true, std::memory_order_acquire))
                while (busy_.load(std::memory_order_relaxed))
                    std::this_thread::yield();
        }
        ~guard() { busy_.store(false, std::memory_order_release); }
        guard(const guard&) = delete;
        guard& operator=(const guard&) = delete;

        std::atomic<bool>& busy_;
    };

    ptr current() const
    {
        guard g(busy_);
        return p_;
    }

    // Gives back the replaced value, to be released by the caller.
    ptr swap(ptr next)
    {
        guard g(busy_);
        p_.swap(next);
        return next;
    }

    mutable std::atomic<bool> busy_{ false };
    ptr p_;
};

} // namespace zan::persist
