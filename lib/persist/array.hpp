#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zan::persist {

template<class T>
class array_transient;

// An immutable contiguous array; copies share it, every update copies it.
template<class T>
class array
{
    using storage = std::vector<T>;

  public:
    using value_type = T;
    using size_type = std::size_t;
    using iterator = const T*;
    using const_iterator = const T*;
    using transient_type = array_transient<T>;

    array() = default;
    array(std::initializer_list<T> items)
      : array(storage(items))
    {
    }
    template<std::input_iterator It>
    array(It first, It last)
      : array(storage(first, last))
    {
    }
    explicit array(storage items)
    {
        if (!items.empty())
            p_ = std::make_shared<const storage>(std::move(items));
    }

    std::size_t size() const { return p_ ? p_->size() : 0; }
    bool empty() const { return size() == 0; }
    const T* data() const { return p_ ? p_->data() : nullptr; }
    const T& operator[](std::size_t i) const { return data()[i]; }
    const T& at(std::size_t i) const
    {
        if (i >= size())
            throw std::out_of_range("out of range");
        return data()[i];
    }
    const T& front() const { return data()[0]; }
    const T& back() const { return data()[size() - 1]; }
    iterator begin() const { return data(); }
    iterator end() const { return data() + size(); }

    template<class V>
    array push_back(V&& v) const
    {
        storage s;
        s.reserve(size() + 1);
        s.assign(begin(), end());
        s.emplace_back(std::forward<V>(v));
        return array(std::move(s));
    }
    template<class V>
    array set(std::size_t i, V&& v) const
    {
        at(i);
        storage s(begin(), end());
        s[i] = std::forward<V>(v);
        return array(std::move(s));
    }
    template<class F>
    array update(std::size_t i, F&& f) const
    {
        return set(i, std::forward<F>(f)(at(i)));
    }

    friend bool operator==(const array& a, const array& b)
    {
        if (a.p_ == b.p_)
            return true;
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

    array_transient<T> transient() const { return array_transient<T>(*this); }

    // A handle that does not keep the elements alive: lock() gives the array
    // back while some copy of it still exists, else an empty one. For caches
    // keyed by what they describe, which must not outlive it.
    class weak
    {
      public:
        weak() = default;
        explicit weak(const array& a)
          : p_(a.p_)
          , data_(a.data())
        {
        }

        // Whether no copy is left. The empty array never expires.
        bool expired() const { return data_ && p_.expired(); }
        array lock() const
        {
            array a;
            a.p_ = p_.lock();
            return a;
        }
        // The address the elements had; only for comparing identity.
        const T* data() const { return data_; }

      private:
        std::weak_ptr<const storage> p_;
        const T* data_ = nullptr;
    };
    weak weak_handle() const { return weak(*this); }

  private:
    std::shared_ptr<const storage> p_;
};

// Builds an array in a private buffer, shared once made persistent.
template<class T>
class array_transient
{
  public:
    array_transient() = default;
    explicit array_transient(const array<T>& a)
      : items_(a.begin(), a.end())
    {
    }

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const T& operator[](std::size_t i) const { return items_[i]; }
    const T& at(std::size_t i) const
    {
        if (i >= items_.size())
            throw std::out_of_range("out of range");
        return items_[i];
    }

    template<class V>
    void push_back(V&& v)
    {
        items_.emplace_back(std::forward<V>(v));
    }
    template<class V>
    void set(std::size_t i, V&& v)
    {
        at(i);
        items_[i] = std::forward<V>(v);
    }

    array<T> persistent() const& { return array<T>(items_); }
    array<T> persistent() && { return array<T>(std::move(items_)); }

  private:
    std::vector<T> items_;
};

} // namespace zan::persist
