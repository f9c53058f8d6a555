/*
 * Stores a persistent sequence as a counted tree plus one separate tail leaf, so values can share
 * nodes and an update copies only what it must. Appends fill the tail, and a full tail moves into
 * the tree. Indexes below tree_size_ are found in the tree and the rest in the tail. Cutting and
 * joining are the basis of erase, push_front and insert before the end. The rvalue overloads of
 * push_back, set and update write to a node directly only when this value is its sole owner.
 */
#pragma once

#include "lib/persist/detail/chunk_tree.hpp"
#include "lib/persist/detail/index_iterator.hpp"
#include "lib/persist/detail/transient.hpp"
#include "lib/persist/vector.hpp"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace zan::persist {

// An immutable sequence with O(log n) insert, erase, split and concatenation:
// a tree of 32-element leaves (see chunk_tree.hpp) and a tail leaf that
// appends in place while this value owns it alone.
template<class T>
class flex_vector
{
    using node = detail::chunk::node;
    using leaf = detail::chunk::leaf<T>;
    using ref = detail::chunk::ref<T>;
    using view = detail::chunk::view<T>;
    static constexpr std::size_t width = detail::chunk::width;

  public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = const T&;
    using const_reference = const T&;
    using transient_type = detail::transient<flex_vector>;

    // Steps through a leaf at a time.
    class iterator : public detail::index_iterator<iterator, T>
    {
      public:
        iterator() = default;
        iterator(const view& v, std::size_t i)
          : v_(v)
        {
            jump(i);
        }

        const T& operator*() const { return *at_; }
        void step()
        {
            // The index moves first because jump needs the new position once the leaf runs out.
            // Stepping from the end is not allowed, as both pointers are null there.
            ++this->index_;
            if (++at_ == stop_)
                jump(this->index_);
        }
        void jump(std::size_t i)
        {
            this->index_ = i;
            if (i >= v_.size) {
                at_ = stop_ = nullptr;
                return;
            }
            std::size_t left = 0;
            // chunk returns the address of element i and sets left to the number of elements from
            // there to the end of its leaf. With a 32-element tree and a tail of 8, index 35 gives
            // left = 5.
            at_ = v_.chunk(i, left);
            stop_ = at_ + left;
        }

      private:
        view v_;
        // The element at the index and the end of its leaf.
        const T* at_ = nullptr;
        const T* stop_ = nullptr;
    };
    using const_iterator = iterator;

    flex_vector() = default;
    flex_vector(std::initializer_list<T> items)
      : flex_vector(items.begin(), items.end())
    {
    }
    template<std::input_iterator It>
    flex_vector(It first, It last)
    {
        std::vector<ref> leaves;
        leaf* l = nullptr;
        for (; first != last; ++first) {
            // A leaf is started only when an element is waiting for it, so the last leaf is never
            // empty and can serve as the tail. 70 elements give leaves of 32, 32 and 6.
            if (!l || l->count == width) {
                ref next(new leaf);
                leaves.push_back(std::move(next));
                l = static_cast<leaf*>(leaves.back().get());
            }
            l->emplace(*first);
            ++size_;
        }
        if (leaves.empty())
            return;
        // take() passes the reference to tail_, so the pop_back below drops an emptied ref and not
        // the leaf. For 70 elements the tail holds 6 and tree_size_ becomes 64.
        tail_ = static_cast<leaf*>(leaves.back().take());
        leaves.pop_back();
        tree_size_ = size_ - tail_->count;
        root_ = detail::chunk::build<T>(std::move(leaves), 0).take();
    }
    flex_vector(const vector<T>& v)
      : flex_vector(v.begin(), v.end())
    {
    }

    flex_vector(const flex_vector& o)
      : root_(o.root_)
      , tail_(o.tail_)
      , tree_size_(o.tree_size_)
      , size_(o.size_)
    {
        // Each value holds one reference on its root and one on its tail, which the destructor
        // gives back. No element is copied here.
        detail::chunk::retain(root_);
        detail::chunk::retain(tail_);
    }
    flex_vector(flex_vector&& o) noexcept
      : root_(std::exchange(o.root_, nullptr))
      , tail_(std::exchange(o.tail_, nullptr))
      , tree_size_(std::exchange(o.tree_size_, 0))
      , size_(std::exchange(o.size_, 0))
    {
    }
    // The parameter is already a finished copy or move, so the swap cannot fail halfway and
    // self-assignment works. The old nodes are released when o is destroyed.
    flex_vector& operator=(flex_vector o) noexcept
    {
        std::swap(root_, o.root_);
        std::swap(tail_, o.tail_);
        std::swap(tree_size_, o.tree_size_);
        std::swap(size_, o.size_);
        return *this;
    }
    ~flex_vector()
    {
        detail::chunk::release<T>(root_);
        detail::chunk::release<T>(tail_);
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    const T& operator[](std::size_t i) const { return shape()[i]; }
    const T& at(std::size_t i) const
    {
        check(i);
        return (*this)[i];
    }
    const T& front() const { return (*this)[0]; }
    // Needs a non-empty sequence: at size 0 the index would wrap to the largest size_t.
    const T& back() const { return (*this)[size_ - 1]; }

    iterator begin() const { return iterator(shape(), 0); }
    iterator end() const { return iterator(shape(), size_); }

    // Each update on an lvalue leaves it as it is; on an rvalue (as in a
    // builder) it changes the nodes that value owns alone in place.
    template<class V>
    flex_vector push_back(V&& v) const&
    {
        // r shares the tail with this value, so append sees a second owner and copies a partly
        // filled tail instead of writing into it.
        flex_vector r(*this);
        r.append(std::forward<V>(v));
        return r;
    }
    template<class V>
    flex_vector push_back(V&& v) &&
    {
        append(std::forward<V>(v));
        return std::move(*this);
    }
    template<class V>
    flex_vector push_front(V&& v) const
    {
        flex_vector one;
        one.append(std::forward<V>(v));
        return one + *this;
    }
    template<class V>
    flex_vector set(std::size_t i, V&& v) const&
    {
        check(i);
        flex_vector r(*this);
        r.replace(i, std::forward<V>(v));
        return r;
    }
    template<class V>
    flex_vector set(std::size_t i, V&& v) &&
    {
        // The check must come first, since owned_element does no range check and treats any index
        // from tree_size_ up as a tail index.
        check(i);
        if (T* owned = owned_element(i))
            assign(*owned, std::forward<V>(v));
        else
            replace(i, std::forward<V>(v));
        return std::move(*this);
    }
    template<class F>
    flex_vector update(std::size_t i, F&& f) const&
    {
        return flex_vector(*this).update(i, std::forward<F>(f));
    }
    template<class F>
    flex_vector update(std::size_t i, F&& f) &&
    {
        // f runs to completion before anything is changed, so a throw from it leaves the sequence
        // intact. at() rejects an index out of range.
        T next = std::forward<F>(f)(at(i));
        return std::move(*this).set(i, std::move(next));
    }

    // Inserts before index i; an index at or past the end appends.
    template<class V>
    flex_vector insert(std::size_t i, V&& v) const
    {
        if (i >= size_)
            return push_back(std::forward<V>(v));
        flex_vector one;
        one.append(std::forward<V>(v));
        // For five elements and i = 2 this joins 2, 1 and 3 elements.
        return take(i) + one + drop(i);
    }
    flex_vector erase(std::size_t i) const
    {
        check(i);
        return erase(i, i + 1);
    }
    // Erases [first, last), clamped to the sequence.
    flex_vector erase(std::size_t first, std::size_t last) const
    {
        // After clamping, the test below covers an empty range, a reversed one and one that starts
        // past the end.
        last = std::min(last, size_);
        if (first >= last)
            return *this;
        return take(first) + drop(last);
    }

    // The first n elements (all when n is past the end).
    flex_vector take(std::size_t n) const
    {
        if (n >= size_)
            return *this;
        flex_vector r;
        if (n == 0)
            return r;
        r.size_ = n;
        // The cut falls in the tail or just before it, so the whole tree is shared. With 64
        // elements in the tree and 6 in the tail, take(66) copies 2 tail elements, while take(64)
        // leaves tail_ null because an empty tail leaf is not allowed.
        if (n >= tree_size_) {
            r.root_ = share(root_);
            r.tree_size_ = tree_size_;
            if (n > tree_size_)
                r.tail_ = leaf_of(detail::chunk::make_leaf<T>(tail_->data(), n - tree_size_));
        } else {
            // Here the result lies wholly in the tree, so a non-empty value can have a null tail.
            r.root_ = detail::chunk::collapse<T>(detail::chunk::take_nodes<T>(root_, n)).take();
            r.tree_size_ = n;
        }
        return r;
    }
    // All but the first n elements (none when n is past the end).
    flex_vector drop(std::size_t n) const
    {
        if (n == 0)
            return *this;
        flex_vector r;
        if (n >= size_)
            return r;
        r.size_ = size_ - n;
        if (n >= tree_size_) {
            // n is below size_, so a tail exists and at least one element remains. With 64 in the
            // tree and 6 in the tail, drop(66) copies 4 elements starting at tail offset 2.
            r.tail_ =
              leaf_of(detail::chunk::make_leaf<T>(tail_->data() + (n - tree_size_), size_ - n));
        } else {
            r.root_ = detail::chunk::collapse<T>(detail::chunk::drop_nodes<T>(root_, n)).take();
            r.tree_size_ = tree_size_ - n;
            r.tail_ = static_cast<leaf*>(share(tail_));
        }
        return r;
    }

    friend flex_vector operator+(const flex_vector& a, const flex_vector& b)
    {
        if (a.empty())
            return b;
        if (b.empty())
            return a;
        // Only the end of a sequence can be a tail, so a's tail goes into the tree ahead of b's
        // tree, and b's tail is shared as the new one. Joining 64 + 6 with 32 + 8 gives a tree of
        // 102, a tail of 8 and a size of 110.
        auto tree = a.tail_ ? detail::chunk::join<T>(a.root_, a.tail_) : ref::share(a.root_);
        tree = detail::chunk::join<T>(tree.get(), b.root_);
        flex_vector r;
        r.root_ = tree.take();
        r.tree_size_ = a.size_ + b.tree_size_;
        r.tail_ = static_cast<leaf*>(share(b.tail_));
        r.size_ = a.size_ + b.size_;
        return r;
    }

    // Shared storage is equal at once; otherwise compare a leaf at a time.
    friend bool operator==(const flex_vector& a, const flex_vector& b)
    {
        return detail::chunk::equal(a.shape(), b.shape());
    }

    transient_type transient() const& { return transient_type(*this); }
    transient_type transient() && { return transient_type(std::move(*this)); }

    // The tree keeps its shape rules; for tests.
    bool valid() const
    {
        return detail::chunk::valid_root<T>(root_) && detail::chunk::size_of(root_) == tree_size_ &&
               size_ == tree_size_ + (tail_ ? tail_->count : 0) && (!tail_ || tail_->count > 0);
    }

  private:
    friend transient_type;
    static constexpr bool appends_in_place = true;

    view shape() const { return { root_, tree_size_, tail_, size_ }; }

    // Adds a reference for the field that will store the pointer; leaf_of instead hands on the one
    // its ref already holds.
    static node* share(node* n)
    {
        detail::chunk::retain(n);
        return n;
    }
    static leaf* leaf_of(ref r) { return static_cast<leaf*>(r.take()); }

    void check(std::size_t i) const
    {
        if (i >= size_)
            throw std::out_of_range("out of range");
    }

    // Appends to this value in place; a throw leaves it as it was.
    template<class V>
    void append(V&& v)
    {
        if (tail_ && tail_->count < width) {
            // The element count lives in the leaf itself, so growing a shared tail would put the
            // other owner's size_ out of step with it.
            if (tail_->unique()) {
                tail_->emplace(std::forward<V>(v));
            } else {
                auto copy = detail::chunk::make_leaf<T>(tail_->data(), tail_->count);
                // The old tail is released only after the new element is built, so v may refer to
                // an element inside it.
                static_cast<leaf*>(copy.get())->emplace(std::forward<V>(v));
                detail::chunk::release<T>(std::exchange(tail_, leaf_of(std::move(copy))));
            }
            ++size_;
            return;
        }
        // The new leaf is made before the tree is touched, so a throwing constructor changes
        // nothing.
        auto next = detail::chunk::single_leaf<T>(std::forward<V>(v));
        if (tail_) {
            // The full tail moves into the tree.
            if (!detail::chunk::append_owned(root_, tail_)) {
                // join leaves the old root and tail references with this value, so both are
                // released once the new tree is stored. When append_owned succeeds, the tail's
                // reference passes to the tree and must not be released here.
                auto tree = detail::chunk::join<T>(root_, tail_);
                detail::chunk::release<T>(std::exchange(root_, tree.take()));
                detail::chunk::release<T>(tail_);
            }
            // A tail gets here only when full, so the tree grows by exactly width. Appending to 32
            // + 32 gives a tree of 64, a tail of 1 and a size of 65.
            tree_size_ += width;
        }
        tail_ = leaf_of(std::move(next));
        ++size_;
    }

    // For a builder: the free slots of a tail this value owns alone, to
    // construct elements in; appended(n) then counts the first n of them in.
    std::pair<T*, T*> owned_room()
    {
        // A null pair means there is no room to write directly. With 10 elements in an owned tail,
        // the range covers slots 10 to 31.
        if (!tail_ || tail_->count == width || !tail_->unique())
            return {};
        return { tail_->data() + tail_->count, tail_->data() + width };
    }
    void appended(std::size_t n)
    {
        // The n elements must already be constructed in the slots from owned_room, and n must not
        // exceed that room. Both counts rise together to keep the sizes in agreement.
        tail_->count += static_cast<std::uint32_t>(n);
        size_ += n;
    }

    // Null means the element may be shared, and the caller must go through replace. i must be
    // below size_.
    T* owned_element(std::size_t i)
    {
        if (i >= tree_size_)
            return tail_->unique() ? tail_->data() + (i - tree_size_) : nullptr;
        return detail::chunk::owned_element<T>(root_, i);
    }

    // Replaces element i on a copy of its path.
    template<class V>
    void replace(std::size_t i, V&& v)
    {
        if (i >= tree_size_) {
            // The new leaf is complete before the old one is released, so v may refer to the
            // element being replaced. The tree branch keeps the same order.
            auto l = detail::chunk::replaced_leaf<T>(tail_, i - tree_size_, std::forward<V>(v));
            detail::chunk::release<T>(std::exchange(tail_, leaf_of(std::move(l))));
        } else {
            auto tree = detail::chunk::set_nodes<T>(root_, i, std::forward<V>(v));
            detail::chunk::release<T>(std::exchange(root_, tree.take()));
        }
    }

    // The new value is made first, so a throwing copy leaves the old one.
    template<class V>
    static void assign(T& target, V&& v)
    {
        // An rvalue of type T needs no temporary. Anything else, such as a char pointer for a
        // std::string element, first becomes a T.
        if constexpr (std::is_same_v<std::remove_cvref_t<V>, T> && std::is_rvalue_reference_v<V&&>)
            target = std::forward<V>(v);
        else {
            T next(std::forward<V>(v));
            target = std::move(next);
        }
    }

    // Null while all elements fit in the tail.
    node* root_ = nullptr;
    leaf* tail_ = nullptr;
    // Number of elements under root_, and so the index of the first tail element.
    std::size_t tree_size_ = 0;
    std::size_t size_ = 0;
};

template<class T>
using flex_vector_transient = detail::transient<flex_vector<T>>;

} // namespace zan::persist
