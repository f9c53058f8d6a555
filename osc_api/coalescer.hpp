#pragma once

#include "lib/flux/future.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace zan::osc_api {

// Keeps a flood of commands that each set a value from queuing one action
// per datagram: a value for a key with nothing in flight is sent at once;
// while one is in flight, newer values only replace each other, and the
// newest is sent once the store has taken the one before. The last wins.
template<typename Key, typename Value>
class coalescer
{
  public:
    // Sends a key's value on its way; its future completes when the store has
    // taken it. Called on the offering thread for a lone value, later on the
    // thread of the future's loop.
    using send_function = std::function<flux::future(const Key&, const Value&)>;

    // Keys with a value in flight at most; values for further keys are
    // refused, so a flood of distinct keys grows nothing without bound.
    explicit coalescer(send_function send, std::size_t max_keys = 1024)
      : state_{ std::make_shared<state>(std::move(send), max_keys) }
    {
    }

    // Any thread. False when the value was refused: too many keys in flight,
    // or closed.
    bool offer(const Key& key, Value value)
    {
        {
            std::lock_guard lock{ state_->mutex };
            if (state_->closed)
                return false;
            auto found = state_->waiting.find(key);
            if (found != state_->waiting.end()) {
                found->second = std::move(value);
                return true;
            }
            if (state_->waiting.size() >= state_->max_keys)
                return false;
            state_->waiting.emplace(key, std::nullopt);
        }
        send_from(state_, key, std::move(value));
        return true;
    }

    // Any thread: nothing more is sent, also of values already waiting.
    void close()
    {
        std::lock_guard lock{ state_->mutex };
        state_->closed = true;
        state_->waiting.clear();
    }

  private:
    struct state
    {
        state(send_function f, std::size_t max)
          : send{ std::move(f) }
          , max_keys{ max }
        {
        }
        send_function send;
        std::size_t max_keys;
        std::mutex mutex;
        bool closed = false;
        // A key is here while a value of it is in flight; the value held is
        // the newest one that came meanwhile.
        std::map<Key, std::optional<Value>> waiting;
    };

    // The newest value that came while the last was in flight; none ends the
    // key's flight.
    static std::optional<Value> next_of(state& s, const Key& key)
    {
        std::lock_guard lock{ s.mutex };
        auto found = s.waiting.find(key);
        if (found == s.waiting.end())
            return std::nullopt; // closed meanwhile
        if (!found->second) {
            s.waiting.erase(found);
            return std::nullopt;
        }
        return std::exchange(found->second, std::nullopt);
    }

    // Shared with the continuations, which may run after the owner is gone.
    static void send_from(const std::shared_ptr<state>& s, const Key& key, Value value)
    {
        for (;;) {
            auto taken = s->send(key, value);
            if (!taken.ready()) {
                taken.then([s, key] {
                    if (auto next = next_of(*s, key))
                        send_from(s, key, std::move(*next));
                });
                return;
            }
            auto next = next_of(*s, key);
            if (!next)
                return;
            value = std::move(*next);
        }
    }

    std::shared_ptr<state> state_;
};

} // namespace zan::osc_api
