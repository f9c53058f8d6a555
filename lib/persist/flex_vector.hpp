#pragma once

#include "lib/persist/detail/transient.hpp"
#include "lib/persist/detail/wb_tree.hpp"
#include "lib/persist/vector.hpp"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zan::persist {

// An immutable sequence with O(log n) insert, erase, split and concatenation,
// in a weight-balanced tree indexed by position.
template <class T>
class flex_vector {
    using tree = detail::wb<T>;
    using ptr = detail::wb_ptr<T>;

public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = const T&;
    using const_reference = const T&;
    using iterator = detail::wb_iterator<T>;
    using const_iterator = iterator;
    using transient_type = detail::transient<flex_vector>;

    flex_vector() = default;
    flex_vector(std::initializer_list<T> items) : flex_vector(items.begin(), items.end()) {}
    template <std::input_iterator It>
    flex_vector(It first, It last)
    {
        std::vector<T> items(first, last);
        root_ = tree::build(items.begin(), items.end());
    }
    flex_vector(const vector<T>& v) : flex_vector(v.begin(), v.end()) {}

    std::size_t size() const { return tree::size(root_); }
    bool empty() const { return !root_; }

    const T& operator[](std::size_t i) const { return tree::at(root_.get(), i); }
    const T& at(std::size_t i) const
    {
        check(i);
        return (*this)[i];
    }
    const T& front() const { return (*this)[0]; }
    const T& back() const { return (*this)[size() - 1]; }

    iterator begin() const { return iterator(root_.get(), 0); }
    iterator end() const { return iterator(root_.get(), size()); }

    template <class V>
    flex_vector push_back(V&& v) const
    {
        return flex_vector(tree::insert_max(root_, std::forward<V>(v)));
    }
    template <class V>
    flex_vector push_front(V&& v) const
    {
        return flex_vector(tree::insert_min(root_, std::forward<V>(v)));
    }
    template <class V>
    flex_vector set(std::size_t i, V&& v) const
    {
        check(i);
        return flex_vector(tree::set_at(root_, i, std::forward<V>(v)));
    }
    template <class F>
    flex_vector update(std::size_t i, F&& f) const
    {
        return set(i, std::forward<F>(f)(at(i)));
    }

    // Inserts before index i; an index at or past the end appends.
    template <class V>
    flex_vector insert(std::size_t i, V&& v) const
    {
        return flex_vector(tree::insert_at(root_, std::min(i, size()), std::forward<V>(v)));
    }
    flex_vector erase(std::size_t i) const
    {
        check(i);
        return flex_vector(tree::erase_at(root_, i));
    }
    // Erases [first, last), clamped to the sequence.
    flex_vector erase(std::size_t first, std::size_t last) const
    {
        last = std::min(last, size());
        if (first >= last)
            return *this;
        return take(first) + drop(last);
    }

    flex_vector take(std::size_t n) const
    {
        if (n >= size())
            return *this;
        return flex_vector(tree::split_at(root_, n).first);
    }
    flex_vector drop(std::size_t n) const
    {
        if (n == 0)
            return *this;
        if (n >= size())
            return {};
        return flex_vector(tree::split_at(root_, n).second);
    }

    friend flex_vector operator+(const flex_vector& a, const flex_vector& b)
    {
        return flex_vector(tree::merge(a.root_, b.root_));
    }

    // Shared storage is equal at once; otherwise compare elements.
    friend bool operator==(const flex_vector& a, const flex_vector& b)
    {
        if (a.root_ == b.root_)
            return true;
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

    transient_type transient() const { return transient_type(*this); }

private:
    explicit flex_vector(ptr root) : root_(std::move(root)) {}

    void check(std::size_t i) const
    {
        if (i >= size())
            throw std::out_of_range("out of range");
    }

    ptr root_;
};

template <class T>
using flex_vector_transient = detail::transient<flex_vector<T>>;

} // namespace zan::persist
