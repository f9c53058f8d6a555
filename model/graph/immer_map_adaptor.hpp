#pragma once

#include "lib/persist/map.hpp"

#include <boost/property_map/property_map.hpp>

#include <utility>

namespace zan::model {

// A read/write Boost property map that keeps per-vertex values in a persistent
// map builder, so that an algorithm's results come out as a persistent map
// once the builder is frozen. Reading a key never written gives V{}. The
// builder must outlive the adaptor.
template<class K, class V>
struct immer_map_adaptor
{
    using key_type = K;
    using value_type = V;
    using reference = V;
    using category = boost::read_write_property_map_tag;

    persist::map_transient<K, V>* values = nullptr;

    friend V get(immer_map_adaptor const& m, K const& k) { return (*m.values)[k]; }
    friend void put(immer_map_adaptor const& m, K const& k, V v) { m.values->set(k, std::move(v)); }
};

template<class K, class V>
immer_map_adaptor<K, V> make_immer_map_adaptor(persist::map_transient<K, V>& values)
{
    return { &values };
}

} // namespace zan::model
