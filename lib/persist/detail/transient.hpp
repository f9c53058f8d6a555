#pragma once

#include <cstddef>
#include <utility>

namespace zan::persist::detail {

// A mutable builder over a persistent value P: each call replaces the held
// value with the updated one, and persistent() gives it back. The updates
// run on the held value as an rvalue, so the nodes it owns alone change in
// place.
template <class P>
class transient {
public:
    transient() = default;
    explicit transient(P value) : value_(std::move(value)) {}

    std::size_t size() const { return value_.size(); }
    bool empty() const { return value_.empty(); }
    auto begin() const { return value_.begin(); }
    auto end() const { return value_.end(); }
    template <class K>
    decltype(auto) operator[](const K& k) const
    {
        return value_[k];
    }
    template <class K>
    decltype(auto) at(const K& k) const
    {
        return value_.at(k);
    }
    template <class K>
    auto find(const K& k) const
    {
        return value_.find(k);
    }
    template <class K>
    std::size_t count(const K& k) const
    {
        return value_.count(k);
    }

    template <class... A>
    void push_back(A&&... a)
    {
        // Sequences that can append to what they own alone do so directly,
        // without making and assigning a new value each time.
        if constexpr (requires { P::appends_in_place; })
            value_.append(std::forward<A>(a)...);
        else
            value_ = std::move(value_).push_back(std::forward<A>(a)...);
    }
    template <class... A>
    void push_front(A&&... a)
    {
        value_ = std::move(value_).push_front(std::forward<A>(a)...);
    }
    template <class... A>
    void set(A&&... a)
    {
        value_ = std::move(value_).set(std::forward<A>(a)...);
    }
    void insert(typename P::value_type x) { value_ = std::move(value_).insert(std::move(x)); }
    template <class... A>
    void insert(A&&... a)
    {
        value_ = std::move(value_).insert(std::forward<A>(a)...);
    }
    template <class... A>
    void erase(A&&... a)
    {
        value_ = std::move(value_).erase(std::forward<A>(a)...);
    }
    template <class... A>
    void update(A&&... a)
    {
        value_ = std::move(value_).update(std::forward<A>(a)...);
    }
    template <class... A>
    void update_if_exists(A&&... a)
    {
        value_ = std::move(value_).update_if_exists(std::forward<A>(a)...);
    }

    P persistent() const& { return value_; }
    P persistent() && { return std::move(value_); }

private:
    P value_;
};

} // namespace zan::persist::detail
