#pragma once

#include "lib/persist/detail/transient.hpp"
#include "lib/persist/detail/wb_tree.hpp"

#include <cstddef>
#include <stdexcept>
#include <utility>

namespace zan::persist::detail {

// The shared core of map, set and table: a weight-balanced tree kept in
// ascending key order. Traits gives key(value) and less(a, b).
template<class T, class Traits>
class sorted_tree
{
    using tree = wb<T>;

  public:
    using iterator = wb_iterator<T>;

    sorted_tree() = default;

    std::size_t size() const { return tree::size(root_); }
    bool empty() const { return !root_; }
    iterator begin() const { return iterator(root_.get(), 0); }
    iterator end() const { return iterator(root_.get(), size()); }

    template<class K>
    const T* find(const K& k) const
    {
        return tree::template find<Traits>(root_.get(), k);
    }

    // Updates on an rvalue change the nodes it owns alone in place; on an
    // lvalue they copy the path as usual.
    template<class V>
    sorted_tree insert(V&& v) const&
    {
        return sorted_tree(*this).insert(std::forward<V>(v));
    }
    template<class V>
    sorted_tree insert(V&& v) &&
    {
        tree::template insert_mut<Traits>(root_, std::forward<V>(v));
        return std::move(*this);
    }

    // An absent key gives back the same storage.
    template<class K>
    sorted_tree erase(const K& k) const&
    {
        return sorted_tree(*this).erase(k);
    }
    template<class K>
    sorted_tree erase(const K& k) &&
    {
        if (find(k))
            tree::template erase_mut<Traits>(root_, k);
        return std::move(*this);
    }

    // Shared storage is equal at once; otherwise compare in key order.
    bool operator==(const sorted_tree& o) const { return tree::equal(root_.get(), o.root_.get()); }

    // From values in strictly ascending key order, in linear time: one node
    // per value and no rebalancing, where inserting one by one would copy a
    // path and rotate for each.
    template<class It>
    static sorted_tree from_sorted(It first, It last)
    {
        sorted_tree t;
        t.root_ = tree::build(first, last);
        return t;
    }

  private:
    wb_ptr<T> root_;
};

// What map, set and table share: storage, size, ordered iteration, equality
// and builders.
template<class Derived, class T, class Traits>
class sorted_container
{
  protected:
    using core = sorted_tree<T, Traits>;

  public:
    using size_type = std::size_t;
    using iterator = typename core::iterator;
    using const_iterator = iterator;
    using transient_type = ::zan::persist::detail::transient<Derived>;

    std::size_t size() const { return core_.size(); }
    bool empty() const { return core_.empty(); }
    iterator begin() const { return core_.begin(); }
    iterator end() const { return core_.end(); }

    transient_type transient() const { return transient_type(static_cast<const Derived&>(*this)); }

    friend bool operator==(const Derived& a, const Derived& b)
    {
        return static_cast<const sorted_container&>(a).core_ ==
               static_cast<const sorted_container&>(b).core_;
    }

  protected:
    sorted_container() = default;
    explicit sorted_container(core c)
      : core_(std::move(c))
    {
    }
    template<class It>
    sorted_container(It first, It last)
    {
        for (; first != last; ++first)
            core_ = core_.insert(T(*first));
    }

    core core_;
};

template<class V>
const V& default_value()
{
    static const V value{};
    return value;
}

// The checked and the defaulting read of a looked-up entry.
template<class V>
const V& found_or_throw(const V* v)
{
    if (!v)
        throw std::out_of_range("key not found");
    return *v;
}

template<class V>
const V& found_or_default(const V* v)
{
    return v ? *v : default_value<V>();
}

} // namespace zan::persist::detail
