#pragma once

#include "lib/persist/detail/index_iterator.hpp"
#include "lib/persist/detail/refcount.hpp"

#include <cstddef>
#include <utility>
#include <vector>

namespace zan::persist::detail {

template <class T>
struct wb_node;

// Owning pointer to a shared, immutable tree node.
template <class T>
class wb_ptr {
public:
    using node = wb_node<T>;

    wb_ptr() = default;
    static wb_ptr adopt(node* n)
    {
        wb_ptr p;
        p.n_ = n;
        return p;
    }
    wb_ptr(const wb_ptr& o) noexcept : n_(o.n_)
    {
        if (n_)
            n_->retain();
    }
    wb_ptr(wb_ptr&& o) noexcept : n_(std::exchange(o.n_, nullptr)) {}
    wb_ptr& operator=(wb_ptr o) noexcept
    {
        std::swap(n_, o.n_);
        return *this;
    }
    ~wb_ptr()
    {
        if (n_ && n_->drop())
            delete n_;
    }

    node* get() const { return n_; }
    node* operator->() const { return n_; }
    explicit operator bool() const { return n_ != nullptr; }
    friend bool operator==(const wb_ptr& a, const wb_ptr& b) { return a.n_ == b.n_; }

private:
    node* n_ = nullptr;
};

// A node of a weight-balanced tree; the tree's height is logarithmic, so the
// recursive release through the children stays shallow.
template <class T>
struct wb_node : refcount {
    template <class V>
    wb_node(wb_ptr<T> l, wb_ptr<T> r, V&& v)
        : left(std::move(l)), right(std::move(r)), value(std::forward<V>(v))
    {
        size = 1 + (left ? left->size : 0) + (right ? right->size : 0);
    }

    wb_ptr<T> left;
    wb_ptr<T> right;
    std::size_t size = 1;
    T value;
};

// Weight-balanced trees (Adams' trees with delta 3, ratio 2) with join and
// split, serving both position-indexed sequences and key-ordered sets.
template <class T>
struct wb {
    using ptr = wb_ptr<T>;
    using node = wb_node<T>;
    static constexpr std::size_t delta = 3;
    static constexpr std::size_t ratio = 2;

    static std::size_t size(const ptr& p) { return p ? p->size : 0; }
    static std::size_t size(const node* n) { return n ? n->size : 0; }

    template <class V>
    static ptr make(ptr l, ptr r, V&& v)
    {
        return ptr::adopt(new node(std::move(l), std::move(r), std::forward<V>(v)));
    }

    // Restores balance after one side changed by at most one element (or
    // after a join step).
    template <class V>
    static ptr balance(ptr l, ptr r, V&& v)
    {
        const auto sl = size(l);
        const auto sr = size(r);
        if (sl + sr > 1) {
            if (sr > delta * sl)
                return rotate_left(std::move(l), std::move(r), std::forward<V>(v));
            if (sl > delta * sr)
                return rotate_right(std::move(l), std::move(r), std::forward<V>(v));
        }
        return make(std::move(l), std::move(r), std::forward<V>(v));
    }

    template <class V>
    static ptr rotate_left(ptr l, ptr r, V&& v)
    {
        if (size(r->left) < ratio * size(r->right)) {
            ptr inner = make(std::move(l), r->left, std::forward<V>(v));
            return make(std::move(inner), r->right, r->value);
        }
        const node* rl = r->left.get();
        ptr a = make(std::move(l), rl->left, std::forward<V>(v));
        ptr b = make(rl->right, r->right, r->value);
        return make(std::move(a), std::move(b), rl->value);
    }

    template <class V>
    static ptr rotate_right(ptr l, ptr r, V&& v)
    {
        if (size(l->right) < ratio * size(l->left)) {
            ptr inner = make(l->right, std::move(r), std::forward<V>(v));
            return make(l->left, std::move(inner), l->value);
        }
        const node* lr = l->right.get();
        ptr a = make(l->left, lr->left, l->value);
        ptr b = make(lr->right, std::move(r), std::forward<V>(v));
        return make(std::move(a), std::move(b), lr->value);
    }

    template <class V>
    static ptr insert_min(const ptr& t, V&& v)
    {
        if (!t)
            return make(ptr{}, ptr{}, std::forward<V>(v));
        return balance(insert_min(t->left, std::forward<V>(v)), t->right, t->value);
    }

    template <class V>
    static ptr insert_max(const ptr& t, V&& v)
    {
        if (!t)
            return make(ptr{}, ptr{}, std::forward<V>(v));
        return balance(t->left, insert_max(t->right, std::forward<V>(v)), t->value);
    }

    // All of l, then v, then all of r.
    template <class V>
    static ptr link(const ptr& l, const ptr& r, V&& v)
    {
        if (!l)
            return insert_min(r, std::forward<V>(v));
        if (!r)
            return insert_max(l, std::forward<V>(v));
        if (delta * size(l) < size(r))
            return balance(link(l, r->left, std::forward<V>(v)), r->right, r->value);
        if (delta * size(r) < size(l))
            return balance(l->left, link(l->right, r, std::forward<V>(v)), l->value);
        return make(l, r, std::forward<V>(v));
    }

    // All of l, then all of r.
    static ptr merge(const ptr& l, const ptr& r)
    {
        if (!l)
            return r;
        if (!r)
            return l;
        if (delta * size(l) < size(r))
            return balance(merge(l, r->left), r->right, r->value);
        if (delta * size(r) < size(l))
            return balance(l->left, merge(l->right, r), l->value);
        return glue(l, r);
    }

    static ptr remove_min(const ptr& t, const T*& min)
    {
        if (!t->left) {
            min = &t->value;
            return t->right;
        }
        ptr l = remove_min(t->left, min);
        return balance(std::move(l), t->right, t->value);
    }

    static ptr remove_max(const ptr& t, const T*& max)
    {
        if (!t->right) {
            max = &t->value;
            return t->left;
        }
        ptr r = remove_max(t->right, max);
        return balance(t->left, std::move(r), t->value);
    }

    // Joins two balanced siblings whose parent is being removed.
    static ptr glue(const ptr& l, const ptr& r)
    {
        if (!l)
            return r;
        if (!r)
            return l;
        const T* mid = nullptr;
        if (size(l) > size(r)) {
            ptr rest = remove_max(l, mid);
            return balance(std::move(rest), r, *mid);
        }
        ptr rest = remove_min(r, mid);
        return balance(l, std::move(rest), *mid);
    }

    // Position-indexed operations.

    static const T& at(const node* n, std::size_t i)
    {
        for (;;) {
            const auto ls = size(n->left);
            if (i < ls)
                n = n->left.get();
            else if (i == ls)
                return n->value;
            else {
                i -= ls + 1;
                n = n->right.get();
            }
        }
    }

    template <class V>
    static ptr set_at(const ptr& t, std::size_t i, V&& v)
    {
        const auto ls = size(t->left);
        if (i < ls)
            return make(set_at(t->left, i, std::forward<V>(v)), t->right, t->value);
        if (i == ls)
            return make(t->left, t->right, std::forward<V>(v));
        return make(t->left, set_at(t->right, i - ls - 1, std::forward<V>(v)), t->value);
    }

    template <class V>
    static ptr insert_at(const ptr& t, std::size_t i, V&& v)
    {
        if (!t)
            return make(ptr{}, ptr{}, std::forward<V>(v));
        const auto ls = size(t->left);
        if (i <= ls)
            return balance(insert_at(t->left, i, std::forward<V>(v)), t->right, t->value);
        return balance(t->left, insert_at(t->right, i - ls - 1, std::forward<V>(v)), t->value);
    }

    static ptr erase_at(const ptr& t, std::size_t i)
    {
        const auto ls = size(t->left);
        if (i < ls)
            return balance(erase_at(t->left, i), t->right, t->value);
        if (i == ls)
            return glue(t->left, t->right);
        return balance(t->left, erase_at(t->right, i - ls - 1), t->value);
    }

    // The first i elements and the rest.
    static std::pair<ptr, ptr> split_at(const ptr& t, std::size_t i)
    {
        if (!t)
            return {};
        const auto ls = size(t->left);
        if (i <= ls) {
            auto [a, b] = split_at(t->left, i);
            return {std::move(a), link(b, t->right, t->value)};
        }
        auto [a, b] = split_at(t->right, i - ls - 1);
        return {link(t->left, a, t->value), std::move(b)};
    }

    // Sizes add up and every node keeps the balance; for tests.
    static bool valid(const node* n)
    {
        if (!n)
            return true;
        const auto sl = size(n->left);
        const auto sr = size(n->right);
        const bool balanced = sl + sr <= 1 || (sl <= delta * sr && sr <= delta * sl);
        return n->size == sl + sr + 1 && balanced && valid(n->left.get()) && valid(n->right.get());
    }

    template <class It>
    static ptr build(It first, It last)
    {
        if (first == last)
            return {};
        It mid = first + (last - first) / 2;
        ptr l = build(first, mid);
        ptr r = build(mid + 1, last);
        return make(std::move(l), std::move(r), std::move(*mid));
    }

    // Key-ordered operations; Traits gives key(value) and less(a, b).

    template <class Traits, class K>
    static const T* find(const node* n, const K& k)
    {
        while (n) {
            const auto& nk = Traits::key(n->value);
            if (Traits::less(k, nk))
                n = n->left.get();
            else if (Traits::less(nk, k))
                n = n->right.get();
            else
                return &n->value;
        }
        return nullptr;
    }

    // Inserts v, replacing an element with an equal key.
    template <class Traits, class V>
    static ptr insert(const ptr& t, V&& v)
    {
        if (!t)
            return make(ptr{}, ptr{}, std::forward<V>(v));
        const auto& nk = Traits::key(t->value);
        if (Traits::less(Traits::key(v), nk))
            return balance(insert<Traits>(t->left, std::forward<V>(v)), t->right, t->value);
        if (Traits::less(nk, Traits::key(v)))
            return balance(t->left, insert<Traits>(t->right, std::forward<V>(v)), t->value);
        return make(t->left, t->right, std::forward<V>(v));
    }

    // Caller makes sure k is present.
    template <class Traits, class K>
    static ptr erase(const ptr& t, const K& k)
    {
        const auto& nk = Traits::key(t->value);
        if (Traits::less(k, nk))
            return balance(erase<Traits>(t->left, k), t->right, t->value);
        if (Traits::less(nk, k))
            return balance(t->left, erase<Traits>(t->right, k), t->value);
        return glue(t->left, t->right);
    }
};

// In-order iterator; keeps the path of nodes still to visit, so a step costs
// amortised O(1) and a jump O(log n).
template <class T>
class wb_iterator : public index_iterator<wb_iterator<T>, T> {
    using base = index_iterator<wb_iterator<T>, T>;
    using node = wb_node<T>;
    // Adams' trees with delta 3 are at most about 2.5 log2(n) high.
    static constexpr unsigned max_depth = 128;

public:
    wb_iterator() = default;
    wb_iterator(const node* root, std::size_t index) : root_(root) { jump(index); }
    wb_iterator(const wb_iterator& o) : base(o), root_(o.root_), depth_(o.depth_)
    {
        for (unsigned i = 0; i < depth_; ++i)
            stack_[i] = o.stack_[i];
    }
    wb_iterator& operator=(const wb_iterator& o)
    {
        base::operator=(o);
        root_ = o.root_;
        depth_ = o.depth_;
        for (unsigned i = 0; i < depth_; ++i)
            stack_[i] = o.stack_[i];
        return *this;
    }

    const T& operator*() const { return stack_[depth_ - 1]->value; }

    void step()
    {
        ++this->index_;
        const node* n = stack_[--depth_];
        for (n = n->right.get(); n; n = n->left.get())
            stack_[depth_++] = n;
    }

    void jump(std::size_t i)
    {
        this->index_ = i;
        depth_ = 0;
        const node* n = root_;
        if (i >= wb<T>::size(n))
            return;
        for (;;) {
            const auto ls = wb<T>::size(n->left);
            if (i < ls) {
                stack_[depth_++] = n;
                n = n->left.get();
            } else if (i == ls) {
                stack_[depth_++] = n;
                return;
            } else {
                i -= ls + 1;
                n = n->right.get();
            }
        }
    }

private:
    const node* root_ = nullptr;
    unsigned depth_ = 0;
    const node* stack_[max_depth];
};

} // namespace zan::persist::detail
