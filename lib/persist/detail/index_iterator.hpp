/*
 * Builds the full set of random-access operators from an index, dispatching statically to the
 * derived class. Single forward steps go to step(); every other move computes a target index and
 * goes to jump(). Nothing here writes index_, so both must leave it at the new position.
 */
#pragma once

#include <compare>
#include <cstddef>
#include <iterator>
#include <type_traits>

namespace zan::persist::detail {

// Random-access arithmetic for iterators that are a position in a sequence.
// Derived supplies operator*, step() (one forward) and jump(index) (anywhere).
template<class Derived, class T>
class index_iterator
{
  public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = std::remove_cv_t<T>;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    std::size_t index() const { return index_; }

    pointer operator->() const { return &*self(); }
    // The moved iterator is a temporary, so operator* must return a reference into the sequence,
    // not into the iterator.
    reference operator[](difference_type d) const { return *(self() + d); }

    Derived& operator++()
    {
        self().step();
        return self();
    }
    Derived operator++(int)
    {
        Derived old = self();
        self().step();
        return old;
    }
    Derived& operator--()
    {
        self().jump(index_ - 1);
        return self();
    }
    Derived operator--(int)
    {
        Derived old = self();
        self().jump(index_ - 1);
        return old;
    }
    Derived& operator+=(difference_type d)
    {
        // A negative d wraps when cast and the unsigned addition wraps back: index 5 with d = -2
        // gives 3.
        self().jump(index_ + static_cast<std::size_t>(d));
        return self();
    }
    Derived& operator-=(difference_type d) { return *this += -d; }

    friend Derived operator+(Derived it, difference_type d) { return it += d; }
    friend Derived operator+(difference_type d, Derived it) { return it += d; }
    friend Derived operator-(Derived it, difference_type d) { return it -= d; }
    friend difference_type operator-(const Derived& a, const Derived& b)
    {
        // Casting before subtracting keeps the result signed: 2 - 5 gives -3.
        return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    // Only positions are compared, so both iterators must come from the same sequence.
    friend bool operator==(const Derived& a, const Derived& b) { return a.index_ == b.index_; }
    friend std::strong_ordering operator<=>(const Derived& a, const Derived& b)
    {
        return a.index_ <=> b.index_;
    }

  protected:
    std::size_t index_ = 0;

  private:
    Derived& self() { return static_cast<Derived&>(*this); }
    const Derived& self() const { return static_cast<const Derived&>(*this); }
};

} // namespace zan::persist::detail
