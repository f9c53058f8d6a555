#pragma once

#include "audio/context.hpp"
#include "audio/settings.hpp"

#include <memory>
#include <utility>

namespace zan::audio::detail {

// The shared object a processor registers with the engine. The engine's
// lists hold these; the real-time thread calls do_process on them.
class state_iface
{
  public:
    virtual ~state_iface() = default;
    // Real-time thread: true when the outputs hold audio to be mixed.
    virtual bool do_process(std::shared_ptr<state_iface> const& self, context const& ctx) = 0;
    // User thread, whenever the settings in force change.
    virtual void do_prepare(std::shared_ptr<state_iface> const& self, settings const& s) = 0;
};

// Holds one S and forwards to the free functions process(shared_ptr<S>,
// context) and prepare(shared_ptr<S>, settings) found next to S.
template<class S>
class state_object final : public state_iface
{
  public:
    template<class... Args>
    explicit state_object(Args&&... args)
      : value(std::forward<Args>(args)...)
    {
    }

    bool do_process(std::shared_ptr<state_iface> const& self, context const& ctx) override
    {
        return process(std::shared_ptr<S>{ self, &value }, ctx);
    }

    void do_prepare(std::shared_ptr<state_iface> const& self, settings const& s) override
    {
        prepare(std::shared_ptr<S>{ self, &value }, s);
    }

    S value;
};

} // namespace zan::audio::detail
