#pragma once

#include "lib/persist/detail/refcount.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace zan::persist::detail::radix {

inline constexpr unsigned bits = 5;
inline constexpr std::size_t width = std::size_t{ 1 } << bits;
inline constexpr std::size_t mask = width - 1;

struct node : refcount
{
    // Leaves: elements constructed so far. Claimed atomically by appends, so a
    // tail shared by snapshots grows in place while older snapshots keep
    // reading only their own prefix.
    std::atomic<std::uint32_t> count{ 0 };
};

struct inner : node
{
    node* child[width] = {};
};

struct leaf_header : node
{
    std::uint32_t capacity = 0;
};

// The element slots follow the header in the same block. Leaves in the tree
// are full and hold width slots; a tail holds fewer while its vector is
// short, so the many short vectors of a history do not each keep 32 slots.
template<class T>
struct leaf : leaf_header
{
    static constexpr std::size_t offset =
      (sizeof(leaf_header) + alignof(T) - 1) / alignof(T) * alignof(T);
    static constexpr bool over_aligned = alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__;

    static leaf* make(std::size_t capacity)
    {
        const auto bytes = offset + capacity * sizeof(T);
        void* p = over_aligned ? ::operator new (bytes, std::align_val_t{ alignof(T) })
                               : ::operator new(bytes);
        auto* l = ::new (p) leaf;
        l->capacity = static_cast<std::uint32_t>(capacity);
        return l;
    }
    static void destroy(leaf* l) noexcept
    {
        std::destroy_n(l->data(), l->count.load(std::memory_order_acquire));
        l->~leaf();
        if constexpr (over_aligned)
            ::operator delete (static_cast<void*>(l), std::align_val_t{ alignof(T) });
        else
            ::operator delete(static_cast<void*>(l));
    }

    // Where element i is (to be) constructed.
    void* slot(std::size_t i)
    {
        return reinterpret_cast<unsigned char*>(this) + offset + i * sizeof(T);
    }
    T* data() { return std::launder(reinterpret_cast<T*>(slot(0))); }
    const T* data() const { return const_cast<leaf*>(this)->data(); }

    // Constructs the element at slot count; the slot must not be claimed yet.
    template<class... A>
    void emplace(A&&... a)
    {
        const auto n = count.load(std::memory_order_relaxed);
        ::new (slot(n)) T(std::forward<A>(a)...);
        count.store(n + 1, std::memory_order_release);
    }

    // Drops the elements past the first n. Only for a leaf its caller owns
    // alone: they were appended by copies of it that are gone.
    void keep_first(std::size_t n)
    {
        const auto c = count.load(std::memory_order_relaxed);
        if (c <= n)
            return;
        std::destroy(data() + n, data() + c);
        count.store(static_cast<std::uint32_t>(n), std::memory_order_relaxed);
    }
};

// Slots for a tail of n elements whose first element is at index `offset`.
// The first leaf doubles as it grows; a vector that filled one leaf is
// likely to fill the next, so later tails get every slot at once.
inline std::size_t tail_capacity(std::size_t offset, std::size_t n)
{
    return offset == 0 ? std::bit_ceil(std::max<std::size_t>(n, 1)) : width;
}

inline void retain(node* n)
{
    if (n)
        n->retain();
}

// Inner nodes sit at level bits and above, leaves at level 0.
template<class T>
void release(node* n, unsigned level)
{
    if (!n || !n->drop())
        return;
    if (level == 0) {
        leaf<T>::destroy(static_cast<leaf<T>*>(n));
        return;
    }
    auto* in = static_cast<inner*>(n);
    for (node* c : in->child)
        release<T>(c, level - bits);
    delete in;
}

inline inner* copy_inner(const inner* src)
{
    auto* n = new inner;
    for (std::size_t i = 0; i < width; ++i) {
        n->child[i] = src->child[i];
        retain(n->child[i]);
    }
    return n;
}

// A new leaf of `capacity` slots with the first n elements of src, slot
// `slot` replaced by v (slot may equal n to append v).
template<class T, class V>
leaf<T>* copy_leaf(const leaf<T>* src, std::size_t n, std::size_t slot, V&& v, std::size_t capacity)
{
    auto* l = leaf<T>::make(capacity);
    try {
        const auto end = slot < n ? n : slot + 1;
        for (std::size_t i = 0; i < end; ++i) {
            if (i == slot)
                l->emplace(std::forward<V>(v));
            else
                l->emplace(src->data()[i]);
        }
    } catch (...) {
        leaf<T>::destroy(l);
        throw;
    }
    return l;
}

// A new leaf of `capacity` slots with the n elements of src and then v. When
// src is the caller's alone its elements move if that cannot throw; v is
// made first, as it may be one of them. A throw leaves src as it was.
template<class T, class V>
leaf<T>* grown_leaf(leaf<T>* src, std::size_t n, V&& v, std::size_t capacity, bool owned)
{
    if (!owned || !std::is_nothrow_move_constructible_v<T>)
        return copy_leaf<T>(src, n, n, std::forward<V>(v), capacity);
    auto* l = leaf<T>::make(capacity);
    try {
        ::new (l->slot(n)) T(std::forward<V>(v));
    } catch (...) {
        leaf<T>::destroy(l);
        throw;
    }
    std::uninitialized_move_n(src->data(), n, static_cast<T*>(l->slot(0)));
    l->count.store(static_cast<std::uint32_t>(n + 1), std::memory_order_release);
    return l;
}

template<class T, class V>
leaf<T>* single_leaf(V&& v, std::size_t capacity)
{
    auto* l = leaf<T>::make(capacity);
    try {
        l->emplace(std::forward<V>(v));
    } catch (...) {
        leaf<T>::destroy(l);
        throw;
    }
    return l;
}

// A chain of single-child inner nodes from `level` down to the leaf.
inline node* new_path(unsigned level, node* l)
{
    if (level == 0)
        return l;
    auto* n = new inner;
    n->child[0] = new_path(level - bits, l);
    return n;
}

// Copy of the path to index i with the full leaf l put there; takes l's reference.
template<class T>
inner* push_leaf(unsigned level, const inner* parent, std::size_t i, node* l)
{
    inner* n = parent ? copy_inner(parent) : new inner;
    const auto sub = (i >> level) & mask;
    node* old = n->child[sub];
    if (level == bits)
        n->child[sub] = l;
    else
        n->child[sub] = old ? push_leaf<T>(level - bits, static_cast<inner*>(old), i, l)
                            : new_path(level - bits, l);
    release<T>(old, level - bits);
    return n;
}

// As push_leaf, changing in place the nodes of the path that n's owner owns
// alone (n among them).
template<class T>
void push_leaf_owned(unsigned level, inner* n, std::size_t i, node* l)
{
    const auto sub = (i >> level) & mask;
    node* old = n->child[sub];
    if (level == bits)
        n->child[sub] = l;
    else if (!old)
        n->child[sub] = new_path(level - bits, l);
    else if (old->unique())
        push_leaf_owned<T>(level - bits, static_cast<inner*>(old), i, l);
    else {
        n->child[sub] = push_leaf<T>(level - bits, static_cast<const inner*>(old), i, l);
        release<T>(old, level - bits);
    }
}

template<class T, class V>
node* set_in(unsigned level, const node* n, std::size_t i, V&& v)
{
    if (level == 0) {
        auto* src = static_cast<const leaf<T>*>(n);
        return copy_leaf<T>(src, width, i & mask, std::forward<V>(v), width);
    }
    inner* c = copy_inner(static_cast<const inner*>(n));
    const auto sub = (i >> level) & mask;
    node* old = c->child[sub];
    try {
        c->child[sub] = set_in<T>(level - bits, old, i, std::forward<V>(v));
    } catch (...) {
        // The copy still holds its reference to old: dropping it frees what
        // it made.
        release<T>(c, level);
        throw;
    }
    release<T>(old, level - bits);
    return c;
}

// A copy of the tree cut after index last: the path to it is copied without
// the children past it, all else is shared.
inline node* trim(unsigned level, node* src, std::size_t last)
{
    if (level == 0) {
        retain(src);
        return src;
    }
    const auto* in = static_cast<const inner*>(src);
    auto* n = new inner;
    const auto sub = (last >> level) & mask;
    for (std::size_t j = 0; j < sub; ++j) {
        n->child[j] = in->child[j];
        retain(n->child[j]);
    }
    n->child[sub] = trim(level - bits, in->child[sub], last);
    return n;
}

// Compares two subtrees holding the same number of elements, skipping the
// nodes they share.
template<class T>
bool equal_nodes(unsigned level, const node* a, const node* b)
{
    if (a == b)
        return true;
    if (level == 0) {
        const T* x = static_cast<const leaf<T>*>(a)->data();
        const T* y = static_cast<const leaf<T>*>(b)->data();
        return std::equal(x, x + width, y);
    }
    const auto* x = static_cast<const inner*>(a);
    const auto* y = static_cast<const inner*>(b);
    for (std::size_t i = 0; i < width && x->child[i]; ++i)
        if (!equal_nodes<T>(level - bits, x->child[i], y->child[i]))
            return false;
    return true;
}

// The unowned shape of a vector: enough to read it.
template<class T>
struct shape
{
    std::size_t size = 0;
    unsigned shift = bits;
    node* root = nullptr;
    leaf<T>* tail = nullptr;

    std::size_t tail_offset() const { return size == 0 ? 0 : ((size - 1) >> bits) << bits; }

    // Same size, same tree shape: compare the shared tree, then the tails.
    bool operator==(const shape& o) const
    {
        if (size != o.size)
            return false;
        if (root != o.root && !equal_nodes<T>(shift, root, o.root))
            return false;
        const auto used = size - tail_offset();
        return tail == o.tail || std::equal(tail->data(), tail->data() + used, o.tail->data());
    }

    // Whether the first o.size elements equal o's, skipping the nodes both
    // share: a vector grown from o by appends shares all but its last path.
    bool starts_with(const shape& o) const
    {
        if (o.size > size)
            return false;
        if (o.size == 0)
            return true;
        const auto same_leaf = [](const leaf<T>* a, const leaf<T>* b, std::size_t count) {
            return a == b || std::equal(a->data(), a->data() + count, b->data());
        };
        const auto offset = o.tail_offset();
        if (offset > 0) {
            node* n = root;
            unsigned level = shift;
            while (level > o.shift) {
                n = static_cast<inner*>(n)->child[0];
                level -= bits;
            }
            if (level == o.shift) {
                // o's tree walks first: it holds fewer children than ours.
                if (!equal_nodes<T>(level, o.root, n))
                    return false;
            } else {
                for (std::size_t i = 0; i < offset; i += width)
                    if (!same_leaf(leaf_node_for(i), o.leaf_node_for(i), width))
                        return false;
            }
        }
        return same_leaf(leaf_node_for(offset), o.tail, o.size - offset);
    }

    leaf<T>* leaf_node_for(std::size_t i) const
    {
        if (i >= tail_offset())
            return tail;
        node* n = root;
        for (unsigned level = shift; level > 0; level -= bits)
            n = static_cast<inner*>(n)->child[(i >> level) & mask];
        return static_cast<leaf<T>*>(n);
    }

    // The start of the leaf holding index i.
    const T* leaf_for(std::size_t i) const { return leaf_node_for(i)->data(); }

    // The first n elements (0 < n < size), shaped as if appended one by one.
    // The leaf holding the last one becomes the tail, shared: the next append
    // finds it claimed past n and copies it.
    shape take(std::size_t n) const
    {
        shape r;
        r.size = n;
        r.tail = leaf_node_for(n - 1);
        retain(r.tail);
        const auto offset = r.tail_offset();
        if (offset == 0)
            return r;
        node* top = root;
        unsigned level = shift;
        const auto leaves = offset >> bits;
        while (level > bits && leaves <= (std::size_t{ 1 } << (level - bits))) {
            top = static_cast<inner*>(top)->child[0];
            level -= bits;
        }
        r.root = trim(level, top, offset - 1);
        r.shift = level;
        return r;
    }
};

} // namespace zan::persist::detail::radix
