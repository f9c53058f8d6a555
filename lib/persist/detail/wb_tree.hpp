#pragma once

#include "lib/persist/detail/index_iterator.hpp"
#include "lib/persist/detail/refcount.hpp"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

namespace zan::persist::detail {

template<class T>
struct wb_node;

// Owning pointer to a shared, immutable tree node.
template<class T>
class wb_ptr
{
  public:
    using node = wb_node<T>;

    wb_ptr() = default;
    static wb_ptr adopt(node* n)
    {
        wb_ptr p;
        p.n_ = n;
        return p;
    }
    wb_ptr(const wb_ptr& o) noexcept
      : n_(o.n_)
    {
        if (n_)
            n_->retain();
    }
    wb_ptr(wb_ptr&& o) noexcept
      : n_(std::exchange(o.n_, nullptr))
    {
    }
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
template<class T>
struct wb_node : refcount
{
    template<class V>
    wb_node(wb_ptr<T> l, wb_ptr<T> r, V&& v)
      : left(std::move(l))
      , right(std::move(r))
      , value(std::forward<V>(v))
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
template<class T>
struct wb
{
    using ptr = wb_ptr<T>;
    using node = wb_node<T>;
    static constexpr std::size_t delta = 3;
    static constexpr std::size_t ratio = 2;
    // Adams' trees with delta 3 are at most about 2.5 log2(n) high.
    static constexpr std::size_t max_height = 128;

    static std::size_t size(const ptr& p) { return p ? p->size : 0; }
    static std::size_t size(const node* n) { return n ? n->size : 0; }

    template<class V>
    static ptr make(ptr l, ptr r, V&& v)
    {
        return ptr::adopt(new node(std::move(l), std::move(r), std::forward<V>(v)));
    }

    // Restores balance after one side changed by at most one element (or
    // after a join step).
    template<class V>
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

    template<class V>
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

    template<class V>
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

    template<class V>
    static ptr insert_min(const ptr& t, V&& v)
    {
        if (!t)
            return make(ptr{}, ptr{}, std::forward<V>(v));
        return balance(insert_min(t->left, std::forward<V>(v)), t->right, t->value);
    }

    template<class V>
    static ptr insert_max(const ptr& t, V&& v)
    {
        if (!t)
            return make(ptr{}, ptr{}, std::forward<V>(v));
        return balance(t->left, insert_max(t->right, std::forward<V>(v)), t->value);
    }

    // All of l, then v, then all of r.
    template<class V>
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

    template<class V>
    static ptr set_at(const ptr& t, std::size_t i, V&& v)
    {
        const auto ls = size(t->left);
        if (i < ls)
            return make(set_at(t->left, i, std::forward<V>(v)), t->right, t->value);
        if (i == ls)
            return make(t->left, t->right, std::forward<V>(v));
        return make(t->left, set_at(t->right, i - ls - 1, std::forward<V>(v)), t->value);
    }

    template<class V>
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
            return { std::move(a), link(b, t->right, t->value) };
        }
        auto [a, b] = split_at(t->right, i - ls - 1);
        return { link(t->left, a, t->value), std::move(b) };
    }

    // In-place updates for values owned alone (by a builder or an rvalue):
    // nodes whose count is 1 all the way from the root are changed where they
    // are; from the first shared node down the path is copied as usual.
    // Strong guarantee: nothing owned alone is touched before the last step
    // that can throw. The change moves one subtree size by `grow` (+1, 0 or
    // -1), so which nodes must rotate is known beforehand: the walk in place
    // stops above the first such node, and from there the copying update
    // (which changes nothing when it throws) does the rest. What is left in
    // place afterwards is counting sizes. here(t) must itself be strong.
    // pick(node) says where to go on; go(node, side) adjusts what it captured.
    enum class side
    {
        left,
        right,
        here
    };

    static bool unbalanced(std::size_t sl, std::size_t sr)
    {
        return sl + sr > 1 && (sr > delta * sl || sl > delta * sr);
    }

    template<class Pick, class Shared, class Here>
    static void mutate(ptr& t, long grow, Pick&& pick, Shared&& shared, Here&& here)
    {
        node* path[max_height];
        std::size_t depth = 0;
        ptr* at = &t;
        for (;;) {
            ptr& cur = *at;
            if (!cur || !cur->unique() || depth == max_height) {
                cur = shared(cur);
                break;
            }
            node* n = cur.get();
            const side s = pick(*n);
            if (s == side::here) {
                here(cur);
                break;
            }
            const auto sl = size(n->left) + (s == side::left ? grow : 0);
            const auto sr = size(n->right) + (s == side::right ? grow : 0);
            if (unbalanced(sl, sr)) {
                cur = shared(cur);
                break;
            }
            pick.go(*n, s);
            path[depth++] = n;
            at = s == side::left ? &n->left : &n->right;
        }
        while (depth > 0) {
            node* n = path[--depth];
            n->size = 1 + size(n->left) + size(n->right);
        }
    }

    // Picks the side holding position i, counting i down past what it skips;
    // an insertion at a node's own position goes before it, to its left.
    struct by_position
    {
        std::size_t& i;
        bool inserting = false;

        side operator()(const node& n) const
        {
            const auto ls = size(n.left);
            if (i < ls || (i == ls && inserting))
                return side::left;
            if (i == ls)
                return side::here;
            return side::right;
        }
        void go(const node& n, side s) const
        {
            if (s == side::right)
                i -= size(n.left) + 1;
        }
    };

    template<class Traits, class K>
    struct by_key
    {
        const K& k;

        side operator()(const node& n) const
        {
            if (Traits::less(k, Traits::key(n.value)))
                return side::left;
            if (Traits::less(Traits::key(n.value), k))
                return side::right;
            return side::here;
        }
        void go(const node&, side) const {}
    };

    // Replaces a value owned alone: the new one is made first, so a throwing
    // copy leaves the old one as it was.
    template<class V>
    static void assign(T& target, V&& v)
    {
        if constexpr (std::is_same_v<std::remove_cvref_t<V>, T> && std::is_rvalue_reference_v<V&&>)
            target = std::forward<V>(v);
        else {
            T next(std::forward<V>(v));
            target = std::move(next);
        }
    }

    template<class V>
    static void insert_at_mut(ptr& t, std::size_t i, V&& v)
    {
        mutate(
          t,
          1,
          by_position{ i, true },
          [&](const ptr& s) { return insert_at(s, i, std::forward<V>(v)); },
          [](ptr&) {});
    }

    template<class V>
    static void set_at_mut(ptr& t, std::size_t i, V&& v)
    {
        mutate(
          t,
          0,
          by_position{ i },
          [&](const ptr& s) { return set_at(s, i, std::forward<V>(v)); },
          [&](ptr& here) { assign(here->value, std::forward<V>(v)); });
    }

    static void erase_at_mut(ptr& t, std::size_t i)
    {
        mutate(
          t,
          -1,
          by_position{ i },
          [&](const ptr& s) { return erase_at(s, i); },
          [](ptr& here) { here = glue(here->left, here->right); });
    }

    template<class Traits, class V>
    static void insert_mut(ptr& t, V&& v)
    {
        const auto& k = Traits::key(v);
        const long grow = find<Traits>(t.get(), k) ? 0 : 1;
        mutate(
          t,
          grow,
          by_key<Traits, std::remove_cvref_t<decltype(k)>>{ k },
          [&](const ptr& s) { return insert<Traits>(s, std::forward<V>(v)); },
          [&](ptr& here) { assign(here->value, std::forward<V>(v)); });
    }

    // Caller makes sure k is present.
    template<class Traits, class K>
    static void erase_mut(ptr& t, const K& k)
    {
        mutate(
          t,
          -1,
          by_key<Traits, K>{ k },
          [&](const ptr& s) { return erase<Traits>(s, k); },
          [](ptr& here) { here = glue(here->left, here->right); });
    }

    // Shared subtrees are equal at once; where both trees have the same shape
    // the rest compares node by node, elsewhere element by element.
    static bool equal(const node* a, const node* b);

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

    template<class It>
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

    template<class Traits, class K>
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
    template<class Traits, class V>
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
    template<class Traits, class K>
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
template<class T>
class wb_iterator : public index_iterator<wb_iterator<T>, T>
{
    using base = index_iterator<wb_iterator<T>, T>;
    using node = wb_node<T>;
    // Adams' trees with delta 3 are at most about 2.5 log2(n) high.
    static constexpr unsigned max_depth = 128;

  public:
    wb_iterator() = default;
    wb_iterator(const node* root, std::size_t index)
      : root_(root)
    {
        jump(index);
    }
    wb_iterator(const wb_iterator& o)
      : base(o)
      , root_(o.root_)
      , depth_(o.depth_)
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

template<class T>
bool wb<T>::equal(const node* a, const node* b)
{
    if (a == b)
        return true;
    if (size(a) != size(b))
        return false;
    if (size(a->left) == size(b->left))
        return a->value == b->value && equal(a->left.get(), b->left.get()) &&
               equal(a->right.get(), b->right.get());
    return std::equal(wb_iterator<T>(a, 0), wb_iterator<T>(a, a->size), wb_iterator<T>(b, 0));
}

} // namespace zan::persist::detail
