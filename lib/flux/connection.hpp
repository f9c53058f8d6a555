#pragma once

#include "lib/flux/log.hpp"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zan::flux {

namespace detail {

struct slot_base
{
    bool active = true;
};

} // namespace detail

// Keeps a watcher connected while it lives; destroying or resetting it
// disconnects. Outliving what it watches is harmless.
class connection
{
  public:
    connection() = default;
    explicit connection(std::weak_ptr<detail::slot_base> slot)
      : slot_{ std::move(slot) }
    {
    }
    connection(connection&&) noexcept = default;
    connection& operator=(connection&& other) noexcept
    {
        if (this != &other) {
            disconnect();
            slot_ = std::move(other.slot_);
        }
        return *this;
    }
    connection(const connection&) = delete;
    connection& operator=(const connection&) = delete;
    ~connection() { disconnect(); }

    void disconnect()
    {
        if (auto slot = slot_.lock())
            slot->active = false;
        slot_.reset();
    }

    bool connected() const
    {
        auto slot = slot_.lock();
        return slot && slot->active;
    }

  private:
    std::weak_ptr<detail::slot_base> slot_;
};

namespace detail {

// Observers of one value. Watchers may connect and disconnect others, or
// themselves, while being called; one that throws is logged and skipped.
template<typename... Args>
class signal
{
  public:
    connection connect(std::function<void(Args...)> fn)
    {
        compact();
        auto slot = std::make_shared<entry>();
        slot->fn = std::move(fn);
        slots_.push_back(slot);
        return connection{ slot };
    }

    void operator()(Args... args)
    {
        ++emitting_;
        struct done
        {
            signal* self;
            ~done()
            {
                if (--self->emitting_ == 0)
                    self->compact();
            }
        } guard{ this };
        for (std::size_t i = 0, n = slots_.size(); i < n; ++i) {
            auto slot = slots_[i];
            if (!slot->active)
                continue;
            // One failing watcher must not keep the others from their change.
            try {
                slot->fn(args...);
            } catch (...) {
                detail::log_uncaught("watcher");
            }
        }
    }

    bool empty() const
    {
        return std::none_of(slots_.begin(), slots_.end(), [](auto& s) { return s->active; });
    }

  private:
    struct entry : slot_base
    {
        std::function<void(Args...)> fn;
    };

    void compact()
    {
        if (emitting_ == 0)
            std::erase_if(slots_, [](auto& s) { return !s->active; });
    }

    std::vector<std::shared_ptr<entry>> slots_;
    int emitting_ = 0;
};

} // namespace detail

} // namespace zan::flux
