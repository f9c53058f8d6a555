#pragma once

#include <atomic>
#include <memory>
#include <utility>

namespace zan::persist {

// A thread-safe cell holding one value. Updates compute the new value outside
// any lock and retry when another thread changed the cell meanwhile.
template <class T>
class atom {
public:
    atom() : p_(std::make_shared<const T>()) {}
    explicit atom(T v) : p_(std::make_shared<const T>(std::move(v))) {}
    atom(const atom&) = delete;
    atom& operator=(const atom&) = delete;

    // Any thread.
    T load() const { return *p_.load(std::memory_order_acquire); }
    // Any thread.
    void store(T v) { p_.store(std::make_shared<const T>(std::move(v)), std::memory_order_release); }
    // Any thread; gives back the value replaced.
    T exchange(T v) { return *p_.exchange(std::make_shared<const T>(std::move(v)), std::memory_order_acq_rel); }

    // Any thread; f may run more than once, so it must have no side effects.
    // Gives back the value stored.
    template <class F>
    T update(F&& f)
    {
        auto current = p_.load(std::memory_order_acquire);
        for (;;) {
            auto next = std::make_shared<const T>(f(*current));
            if (p_.compare_exchange_weak(current, next, std::memory_order_acq_rel, std::memory_order_acquire))
                return *next;
        }
    }

private:
    std::atomic<std::shared_ptr<const T>> p_;
};

} // namespace zan::persist
