#pragma once

#include "lib/flux/future.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace zan::osc_api {

// Keeps a flood of commands that each set a value from queuing one action
// per datagram: a value for a key with nothing in flight is sent at once;
// while one is in flight, newer values only replace each other, and the
// newest is sent once the store has taken the one before. The last wins.
template<typename Key, typename Value, typename Hash = std::hash<Key>>
class coalescer
{
  public:
    // Sends a key's value on its way; its future completes when the store has
    // taken it. Called on the offering thread for a value that finds its key
    // free, later on the thread of the future's loop; never under a lock.
    using send_function = std::function<flux::future(const Key&, const Value&)>;

    // Keys remembered at most; a value for a further key is refused while
    // every one of them has a value in flight, so a flood of distinct keys
    // grows nothing without bound.
    explicit coalescer(send_function send, std::size_t max_keys = 1024)
      : state_{ std::make_shared<state>(std::move(send), max_keys) }
    {
    }

    // Any thread. False when the value was refused: too many keys in flight,
    // or closed.
    bool offer(const Key& key, Value value)
    {
        std::optional<flux::future> follow;
        slot* sending = nullptr;
        {
            std::lock_guard lock{ state_->mutex };
            if (state_->closed)
                return false;
            auto* s = state_->slot_for(key);
            if (!s)
                return false;
            if (s->sending || !s->taken.ready()) {
                s->newest = std::move(value);
                if (!s->sending && !s->following) {
                    s->following = true;
                    follow = s->taken;
                }
            } else {
                // Newer than anything still held.
                s->newest.reset();
                s->sending = true;
                sending = s;
            }
        }
        if (follow)
            follow_up(state_, key, *follow);
        else if (sending)
            send_now(state_, key, *sending, std::move(value));
        return true;
    }

    // Any thread: nothing more is sent, also of values already waiting.
    void close()
    {
        std::lock_guard lock{ state_->mutex };
        state_->closed = true;
        state_->slots.clear();
    }

  private:
    struct slot
    {
        // The last value sent; ready once the store has taken it.
        flux::future taken;
        // A send is under way and its future not stored yet.
        bool sending = false;
        // A continuation of `taken` will send the newest value.
        bool following = false;
        std::optional<Value> newest;

        bool idle() const { return !sending && !following && !newest && taken.ready(); }
    };

    struct state
    {
        state(send_function f, std::size_t max)
          : send{ std::move(f) }
          , max_keys{ max }
        {
        }

        // Under the mutex: the key's slot, made when there is room.
        slot* slot_for(const Key& key)
        {
            if (auto found = slots.find(key); found != slots.end())
                return &found->second;
            if (slots.size() >= max_keys)
                std::erase_if(slots, [](const auto& entry) { return entry.second.idle(); });
            if (slots.size() >= max_keys)
                return nullptr;
            return &slots.try_emplace(key).first->second;
        }

        send_function send;
        std::size_t max_keys;
        std::mutex mutex;
        bool closed = false;
        std::unordered_map<Key, slot, Hash> slots;
    };

    // Shared with the continuations, which may run after the owner is gone.
    // The slot stays where it is while it is sending: only a close removes a
    // sending slot, and the table's elements do not move when it grows.
    static void send_now(const std::shared_ptr<state>& s,
                         const Key& key,
                         slot& sending,
                         Value value)
    {
        auto taken = s->send(key, value);
        std::optional<flux::future> follow;
        {
            std::lock_guard lock{ s->mutex };
            if (s->closed)
                return;
            sending.sending = false;
            if (sending.newest && !sending.following) {
                sending.following = true;
                follow = taken;
            }
            sending.taken = std::move(taken);
        }
        if (follow)
            follow_up(s, key, *follow);
    }

    static void follow_up(const std::shared_ptr<state>& s,
                          const Key& key,
                          const flux::future& taken)
    {
        taken.then([s, key] {
            std::optional<flux::future> later;
            std::optional<Value> value;
            slot* sending = nullptr;
            {
                std::lock_guard lock{ s->mutex };
                auto found = s->slots.find(key);
                if (found == s->slots.end())
                    return;
                auto& slot = found->second;
                slot.following = false;
                // A send under way takes the newest value up when it ends.
                if (slot.sending || !slot.newest)
                    return;
                if (!slot.taken.ready()) {
                    slot.following = true;
                    later = slot.taken;
                } else {
                    value = std::exchange(slot.newest, std::nullopt);
                    slot.sending = true;
                    sending = &slot;
                }
            }
            if (later)
                follow_up(s, key, *later);
            else
                send_now(s, key, *sending, std::move(*value));
        });
    }

    std::shared_ptr<state> state_;
};

} // namespace zan::osc_api
