#pragma once

#include <cstddef>
#include <new>
#include <tuple>
#include <utility>

namespace zan::persist::detail {

// A mutable builder over a persistent value P: each call replaces the held
// value with the updated one, and persistent() gives it back. The updates
// run on the held value as an rvalue, so the nodes it owns alone change in
// place.
template<class P>
class transient
{
    using element = typename P::value_type;

  public:
    transient() = default;
    explicit transient(P value)
      : value_(std::move(value))
    {
    }
    // A copy shares the tail the other one was filling, which then stops.
    transient(const transient& o)
      : value_((o.forget_room(), o.value_))
    {
    }
    transient(transient&& o) noexcept
      : value_((o.forget_room(), std::move(o.value_)))
    {
    }
    transient& operator=(transient o) noexcept
    {
        forget_room();
        o.forget_room();
        std::swap(value_, o.value_);
        return *this;
    }
    ~transient() { settle(); }

    std::size_t size() const { return value_.size() + static_cast<std::size_t>(next_ - start_); }
    bool empty() const { return size() == 0; }
    auto begin() const { return settled().begin(); }
    auto end() const { return settled().end(); }
    template<class K>
    decltype(auto) operator[](const K& k) const
    {
        return settled()[k];
    }
    template<class K>
    decltype(auto) at(const K& k) const
    {
        return settled().at(k);
    }
    template<class K>
    auto find(const K& k) const
    {
        return settled().find(k);
    }
    template<class K>
    std::size_t count(const K& k) const
    {
        return settled().count(k);
    }

    template<class... A>
    void push_back(A&&... a)
    {
        // Sequences that can append to what they own alone do so directly,
        // without making and assigning a new value each time.
        if constexpr (requires { P::appends_in_place; }) {
            if (next_ != stop_) {
                ::new (static_cast<void*>(next_)) element(std::forward<A>(a)...);
                ++next_;
                return;
            }
            settle();
            value_.append(std::forward<A>(a)...);
            std::tie(start_, stop_) = value_.owned_room();
            next_ = start_;
        } else
            value_ = std::move(value_).push_back(std::forward<A>(a)...);
    }
    template<class... A>
    void push_front(A&&... a)
    {
        forget_room();
        value_ = std::move(value_).push_front(std::forward<A>(a)...);
    }
    template<class... A>
    void set(A&&... a)
    {
        forget_room();
        value_ = std::move(value_).set(std::forward<A>(a)...);
    }
    void insert(typename P::value_type x)
    {
        forget_room();
        value_ = std::move(value_).insert(std::move(x));
    }
    template<class... A>
    void insert(A&&... a)
    {
        forget_room();
        value_ = std::move(value_).insert(std::forward<A>(a)...);
    }
    template<class... A>
    void erase(A&&... a)
    {
        forget_room();
        value_ = std::move(value_).erase(std::forward<A>(a)...);
    }
    template<class... A>
    void update(A&&... a)
    {
        forget_room();
        value_ = std::move(value_).update(std::forward<A>(a)...);
    }
    template<class... A>
    void update_if_exists(A&&... a)
    {
        forget_room();
        value_ = std::move(value_).update_if_exists(std::forward<A>(a)...);
    }

    P persistent() const&
    {
        forget_room();
        return value_;
    }
    P persistent() &&
    {
        forget_room();
        return std::move(value_);
    }

  private:
    // The elements made in the room since the held value last counted them
    // join it.
    void settle() const
    {
        if constexpr (requires { P::appends_in_place; })
            if (next_ != start_) {
                value_.appended(static_cast<std::size_t>(next_ - start_));
                start_ = next_;
            }
    }
    const P& settled() const
    {
        settle();
        return value_;
    }
    // Once the held value shares or replaces its tail, the slots found free
    // in it are no longer this builder's to fill.
    void forget_room() const
    {
        settle();
        start_ = next_ = stop_ = nullptr;
    }

    mutable P value_;
    // Free slots [start_, stop_) of a tail the held value owns alone, filled
    // up to next_ (see push_back); counted into the value by settle().
    mutable element* start_ = nullptr;
    mutable element* next_ = nullptr;
    mutable element* stop_ = nullptr;
};

} // namespace zan::persist::detail
