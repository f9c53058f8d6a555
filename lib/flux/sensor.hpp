#pragma once

#include "lib/flux/detail/node.hpp"
#include "lib/flux/reader.hpp"

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace zan::flux {

namespace detail {

template<typename T>
class sensor_node final
  : public value_node<T>
  , public root_base
{
  public:
    explicit sensor_node(std::function<T()> sense)
      : value_node<T>{ sense() }
      , sense_{ std::move(sense) }
    {
    }

    bool recompute() override { return false; }
    bool refresh() override { return this->assign(sense_()); }

  private:
    std::function<T()> sense_;
};

} // namespace detail

// A value read from a function: read once when made, then again at every
// commit(sensor, ...), passing a change on like any reader.
template<typename T>
class sensor : public reader<T>
{
  public:
    explicit sensor(std::function<T()> sense)
      : reader<T>{ detail::make_node<detail::sensor_node<T>>(std::move(sense)) }
    {
    }

    // Used by commit.
    std::shared_ptr<detail::node_base> root() const { return this->node_; }
    detail::root_base& root_value() const
    {
        return static_cast<detail::sensor_node<T>&>(*this->node_);
    }
};

template<typename Fn>
sensor<std::decay_t<std::invoke_result_t<Fn&>>> make_sensor(Fn sense)
{
    return sensor<std::decay_t<std::invoke_result_t<Fn&>>>{ std::move(sense) };
}

} // namespace zan::flux
