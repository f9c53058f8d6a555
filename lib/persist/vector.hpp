#pragma once

#include "lib/persist/detail/index_iterator.hpp"
#include "lib/persist/detail/radix.hpp"
#include "lib/persist/detail/transient.hpp"

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace zan::persist {

// An immutable sequence in a 32-way radix tree with a separate tail: appends
// are amortised O(1) and write into the shared tail in place when no other
// value has appended to it, so snapshots of a growing recording cost nothing.
template<class T>
class vector
{
    using shape = detail::radix::shape<T>;
    using leaf = detail::radix::leaf<T>;
    static constexpr unsigned bits = detail::radix::bits;
    static constexpr std::size_t width = detail::radix::width;
    static constexpr std::size_t mask = detail::radix::mask;

  public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = const T&;
    using const_reference = const T&;
    using transient_type = detail::transient<vector>;

    class iterator : public detail::index_iterator<iterator, T>
    {
      public:
        iterator() = default;
        iterator(const shape& s, std::size_t i)
          : s_(s)
        {
            jump(i);
        }

        const T& operator*() const { return leaf_[this->index_ & mask]; }
        void step()
        {
            if ((++this->index_ & mask) == 0)
                jump(this->index_);
        }
        void jump(std::size_t i)
        {
            this->index_ = i;
            leaf_ = i < s_.size ? s_.leaf_for(i) : nullptr;
        }

      private:
        shape s_;
        const T* leaf_ = nullptr;
    };
    using const_iterator = iterator;

    vector() = default;
    vector(std::initializer_list<T> items)
      : vector(items.begin(), items.end())
    {
    }
    template<std::input_iterator It>
    vector(It first, It last)
    {
        for (; first != last; ++first)
            append(*first);
    }
    vector(const vector& o)
      : s_(o.s_)
    {
        detail::radix::retain(s_.root);
        detail::radix::retain(s_.tail);
    }
    vector(vector&& o) noexcept
      : s_(std::exchange(o.s_, shape{}))
    {
    }
    vector& operator=(vector o) noexcept
    {
        std::swap(s_, o.s_);
        return *this;
    }
    ~vector()
    {
        detail::radix::release<T>(s_.root, s_.shift);
        detail::radix::release<T>(s_.tail, 0);
    }

    std::size_t size() const { return s_.size; }
    bool empty() const { return s_.size == 0; }

    const T& operator[](std::size_t i) const { return s_.leaf_for(i)[i & mask]; }
    const T& at(std::size_t i) const
    {
        if (i >= s_.size)
            throw std::out_of_range("out of range");
        return (*this)[i];
    }
    const T& front() const { return (*this)[0]; }
    const T& back() const { return (*this)[s_.size - 1]; }

    iterator begin() const { return iterator(s_, 0); }
    iterator end() const { return iterator(s_, s_.size); }

    template<class V>
    vector push_back(V&& v) const&
    {
        vector r(*this);
        r.append(std::forward<V>(v));
        return r;
    }
    template<class V>
    vector push_back(V&& v) &&
    {
        return std::move(append(std::forward<V>(v)));
    }

    template<class V>
    vector set(std::size_t i, V&& v) const
    {
        if (i >= s_.size)
            throw std::out_of_range("out of range");
        vector r(*this);
        if (i >= s_.tail_offset()) {
            const auto used = s_.size - s_.tail_offset();
            leaf* t =
              detail::radix::copy_leaf<T>(s_.tail,
                                          used,
                                          i & mask,
                                          std::forward<V>(v),
                                          detail::radix::tail_capacity(s_.tail_offset(), used));
            detail::radix::release<T>(std::exchange(r.s_.tail, t), 0);
        } else {
            auto* root = detail::radix::set_in<T>(s_.shift, s_.root, i, std::forward<V>(v));
            detail::radix::release<T>(std::exchange(r.s_.root, root), s_.shift);
        }
        return r;
    }

    template<class F>
    vector update(std::size_t i, F&& f) const
    {
        return set(i, std::forward<F>(f)(at(i)));
    }

    // The first n elements (all when n is past the end), in O(log n).
    vector take(std::size_t n) const
    {
        if (n >= s_.size)
            return *this;
        vector r;
        if (n > 0)
            r.s_ = s_.take(n);
        return r;
    }
    // All but the first n elements; this one copies them.
    vector drop(std::size_t n) const
    {
        if (n >= s_.size)
            return {};
        return vector(begin() + static_cast<difference_type>(n), end());
    }

    friend vector operator+(vector a, const vector& b)
    {
        for (const auto& x : b)
            a = std::move(a).push_back(x);
        return a;
    }

    // Shared storage (down to single leaves) is equal at once; otherwise
    // compare elements.
    friend bool operator==(const vector& a, const vector& b) { return a.s_ == b.s_; }
    // Equal to `prefix` in its first prefix.size() elements; costs only what
    // the two do not share.
    bool starts_with(const vector& prefix) const { return s_.starts_with(prefix.s_); }

    transient_type transient() const& { return transient_type(*this); }
    transient_type transient() && { return transient_type(std::move(*this)); }

  private:
    friend transient_type;
    static constexpr bool appends_in_place = true;

    // Appends to this value in place (this value owns its references).
    template<class V>
    vector& append(V&& v)
    {
        namespace radix = detail::radix;
        const auto offset = s_.tail_offset();
        const auto used = s_.size - offset;
        if (s_.size != 0 && used < width) {
            leaf* t = s_.tail;
            // No other value can append to a tail this one owns alone.
            const bool owned = t->unique();
            if (owned)
                t->keep_first(used);
            if (used == t->capacity) {
                leaf* grown = radix::grown_leaf<T>(
                  t, used, std::forward<V>(v), radix::tail_capacity(offset, used + 1), owned);
                radix::release<T>(std::exchange(s_.tail, grown), 0);
            } else if (owned) {
                t->emplace(std::forward<V>(v));
            } else if (auto expected = static_cast<std::uint32_t>(used);
                       t->count.compare_exchange_strong(
                         expected, expected + 1, std::memory_order_acq_rel)) {
                try {
                    ::new (t->slot(used)) T(std::forward<V>(v));
                } catch (...) {
                    t->count.store(static_cast<std::uint32_t>(used), std::memory_order_release);
                    throw;
                }
            } else {
                // Another value appended to this tail first: copy our prefix.
                leaf* c = radix::copy_leaf<T>(
                  t, used, used, std::forward<V>(v), radix::tail_capacity(offset, used + 1));
                radix::release<T>(std::exchange(s_.tail, c), 0);
            }
            ++s_.size;
            return *this;
        }
        leaf* t = radix::single_leaf<T>(std::forward<V>(v), radix::tail_capacity(s_.size, 1));
        if (s_.size != 0) {
            // The full tail moves into the tree; the tree takes its reference.
            if ((s_.size >> bits) > (std::size_t{ 1 } << s_.shift)) {
                auto* root = new radix::inner;
                root->child[0] = s_.root;
                root->child[1] = radix::new_path(s_.shift, s_.tail);
                s_.root = root;
                s_.shift += bits;
            } else {
                if (s_.root && s_.root->unique())
                    radix::push_leaf_owned<T>(
                      s_.shift, static_cast<radix::inner*>(s_.root), offset, s_.tail);
                else {
                    auto* root = radix::push_leaf<T>(
                      s_.shift, static_cast<const radix::inner*>(s_.root), offset, s_.tail);
                    radix::release<T>(std::exchange(s_.root, root), s_.shift);
                }
            }
        }
        s_.tail = t;
        ++s_.size;
        return *this;
    }

    // For a builder: the free slots past the end of a tail this value owns
    // alone, to construct elements in; appended(n) then counts the first n
    // of them in. Empty when there are none.
    std::pair<T*, T*> owned_room()
    {
        if (s_.size == 0)
            return {};
        const auto used = s_.size - s_.tail_offset();
        leaf* t = s_.tail;
        if (used == t->capacity || !t->unique())
            return {};
        t->keep_first(used);
        return { static_cast<T*>(t->slot(used)), static_cast<T*>(t->slot(t->capacity)) };
    }
    void appended(std::size_t n)
    {
        s_.tail->count.store(
          static_cast<std::uint32_t>(s_.tail->count.load(std::memory_order_relaxed) + n),
          std::memory_order_relaxed);
        s_.size += n;
    }

    shape s_;
};

template<class T>
using vector_transient = detail::transient<vector<T>>;

} // namespace zan::persist
