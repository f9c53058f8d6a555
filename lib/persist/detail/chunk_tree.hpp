#pragma once

#include "lib/persist/detail/refcount.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

// A sequence tree of 32-wide chunks: leaves hold up to 32 elements, inner
// nodes up to 32 children with the running sizes of their children, so a
// position is found by digits where the shape is regular and by a short scan
// of the sizes where joins and splits left it relaxed.
//
// Every node but the last child of its parent holds at least half its width,
// and an inner root holds at least two children. Only last children may be
// thin, so trees grown by appending stay dense and regular, and the height
// stays below log16 of the size whatever the joins and splits.
namespace zan::persist::detail::chunk {

inline constexpr unsigned bits = 5;
inline constexpr std::size_t width = std::size_t{ 1 } << bits;
inline constexpr std::size_t least = width / 2;

struct node : refcount
{
    // Elements of a leaf, children of an inner node.
    std::uint32_t count = 0;
    // 0 for leaves.
    std::uint32_t height = 0;
};

template<class T>
struct leaf : node
{
    leaf() = default;
    leaf(const leaf&) = delete;
    ~leaf()
    {
        for (std::uint32_t i = 0; i < count; ++i)
            data()[i].~T();
    }

    T* data() { return std::launder(reinterpret_cast<T*>(storage)); }
    const T* data() const { return std::launder(reinterpret_cast<const T*>(storage)); }

    // Constructs the next element; a throw leaves the leaf as it was.
    template<class... A>
    void emplace(A&&... a)
    {
        new (storage + count * sizeof(T)) T(std::forward<A>(a)...);
        ++count;
    }

    alignas(T) unsigned char storage[sizeof(T) * width];
};

struct inner : node
{
    // Whether every child but the last holds exactly width^height elements,
    // so an index finds its child by its digits alone.
    bool regular = true;
    // Whether every inner node below is regular too.
    bool dense = true;
    node* child[width];
    // sizes[j]: the elements of children 0 to j.
    std::size_t sizes[width];
};

inline std::size_t size_of(const node* n)
{
    if (!n)
        return 0;
    return n->height == 0 ? n->count : static_cast<const inner*>(n)->sizes[n->count - 1];
}

// Elements a child of an inner node of this height holds at most.
inline unsigned shift_of(unsigned height)
{
    return bits * height;
}
inline constexpr unsigned max_regular_shift = 60;

template<class T>
void release(node* n)
{
    if (!n || !n->drop())
        return;
    if (n->height == 0) {
        delete static_cast<leaf<T>*>(n);
        return;
    }
    auto* in = static_cast<inner*>(n);
    for (std::uint32_t j = 0; j < in->count; ++j)
        release<T>(in->child[j]);
    delete in;
}

inline void retain(node* n)
{
    if (n)
        n->retain();
}

// Owns one reference while a tree is being built, so a throw part way frees
// what was made.
template<class T>
class ref
{
  public:
    ref() = default;
    explicit ref(node* n)
      : n_(n)
    {
    }
    static ref share(node* n)
    {
        retain(n);
        return ref(n);
    }
    ref(const ref&) = delete;
    ref(ref&& o) noexcept
      : n_(std::exchange(o.n_, nullptr))
    {
    }
    ref& operator=(ref&& o) noexcept
    {
        std::swap(n_, o.n_);
        return *this;
    }
    ~ref() { release<T>(n_); }

    node* get() const { return n_; }
    node* take() { return std::exchange(n_, nullptr); }
    explicit operator bool() const { return n_ != nullptr; }

  private:
    node* n_ = nullptr;
};

// Nodes of one height, collected before they are grouped under parents.
template<class T>
struct row
{
    static constexpr std::size_t capacity = 2 * width + 2;
    ref<T> items[capacity];
    std::size_t size = 0;

    void push(ref<T> r) { items[size++] = std::move(r); }
    void share(node* n) { push(ref<T>::share(n)); }
    void push_all(row& o)
    {
        for (std::size_t i = 0; i < o.size; ++i)
            push(std::move(o.items[i]));
        o.size = 0;
    }
};

// Takes the nodes of [first, first + n) from the row as the children of a new node.
template<class T>
ref<T> make_inner(unsigned height, ref<T>* first, std::size_t n)
{
    auto* in = new inner;
    in->height = height;
    in->count = static_cast<std::uint32_t>(n);
    const auto shift = shift_of(height);
    in->regular = shift <= max_regular_shift;
    const std::size_t full = in->regular ? std::size_t{ 1 } << shift : 0;
    std::size_t total = 0;
    for (std::size_t j = 0; j < n; ++j) {
        node* c = first[j].take();
        in->child[j] = c;
        const auto s = size_of(c);
        total += s;
        in->sizes[j] = total;
        if (j + 1 < n && s != full)
            in->regular = false;
        if (c->height != 0 && !static_cast<const inner*>(c)->dense)
            in->dense = false;
    }
    in->dense = in->dense && in->regular;
    return ref<T>(in);
}

// A leaf holding a then b.
template<class T>
ref<T> make_leaf(const T* a, std::size_t na, const T* b = nullptr, std::size_t nb = 0)
{
    auto* l = new leaf<T>;
    ref<T> r(l);
    for (std::size_t i = 0; i < na; ++i)
        l->emplace(a[i]);
    for (std::size_t i = 0; i < nb; ++i)
        l->emplace(b[i]);
    return r;
}

template<class T, class V>
ref<T> single_leaf(V&& v)
{
    auto* l = new leaf<T>;
    ref<T> r(l);
    l->emplace(std::forward<V>(v));
    return r;
}

// A copy of leaf l with element `slot` replaced by v.
template<class T, class V>
ref<T> replaced_leaf(const leaf<T>* l, std::size_t slot, V&& v)
{
    auto* c = new leaf<T>;
    ref<T> r(c);
    for (std::size_t i = 0; i < l->count; ++i) {
        if (i == slot)
            c->emplace(std::forward<V>(v));
        else
            c->emplace(l->data()[i]);
    }
    return r;
}

template<class T>
const leaf<T>* as_leaf(const node* n)
{
    return static_cast<const leaf<T>*>(n);
}
inline const inner* as_inner(const node* n)
{
    return static_cast<const inner*>(n);
}

// The child holding index i (relative to the node) and i made relative to it.
inline std::size_t child_for(const inner* in, std::size_t& i)
{
    const auto shift = shift_of(in->height);
    std::size_t j = shift < 64 ? i >> shift : 0;
    if (in->regular) {
        i -= j << shift;
        return j;
    }
    // Children hold at most 2^shift each, so the digit is a lower bound.
    while (in->sizes[j] <= i)
        ++j;
    if (j > 0)
        i -= in->sizes[j - 1];
    return j;
}

// The leaf holding index i of the tree under n, and i made relative to it.
template<class T>
const leaf<T>* leaf_for(const node* n, std::size_t& i)
{
    if (n->height != 0 && static_cast<const inner*>(n)->dense) {
        // Digits alone, as in a radix tree.
        for (unsigned shift = shift_of(n->height); shift > 0; shift -= bits)
            n = static_cast<const inner*>(n)->child[(i >> shift) & (width - 1)];
        i &= width - 1;
        return as_leaf<T>(n);
    }
    while (n->height != 0) {
        const auto* in = as_inner(n);
        n = in->child[child_for(in, i)];
    }
    return as_leaf<T>(n);
}

// Groups a row of nodes of one height under one parent, or two when they
// overflow. `balanced`: the second parent takes the place of a node that may
// not be last, so both keep at least half; otherwise the first is filled.
template<class T>
void group(row<T>& r, unsigned height, bool balanced, row<T>& out)
{
    if (r.size <= width) {
        out.push(make_inner<T>(height, r.items, r.size));
        return;
    }
    const auto first = balanced ? std::min(width, r.size - least) : width;
    out.push(make_inner<T>(height, r.items, first));
    out.push(make_inner<T>(height, r.items + first, r.size - first));
}

// x and y are neighbours of one height; x is to have a right neighbour, so it
// must hold at least half unless it is merged. y holds at least half or is
// last. Gives the one or two nodes to put in their place.
template<class T>
void mend_pair(node* x, node* y, row<T>& out)
{
    if (x->count >= least) {
        out.share(x);
        out.share(y);
        return;
    }
    if (x->height == 0) {
        const auto* a = as_leaf<T>(x);
        const auto* b = as_leaf<T>(y);
        const std::size_t na = a->count;
        const std::size_t total = na + b->count;
        if (total <= width) {
            out.push(make_leaf<T>(a->data(), na, b->data(), b->count));
            return;
        }
        const auto first = std::min(width, total - least);
        // first > na, as x holds less than half.
        out.push(make_leaf<T>(a->data(), na, b->data(), first - na));
        out.push(make_leaf<T>(b->data() + (first - na), total - first));
        return;
    }
    const auto* a = as_inner(x);
    const auto* b = as_inner(y);
    row<T> children;
    for (std::uint32_t j = 0; j + 1 < a->count; ++j)
        children.share(a->child[j]);
    mend_pair<T>(a->child[a->count - 1], b->child[0], children);
    for (std::uint32_t j = 1; j < b->count; ++j)
        children.share(b->child[j]);
    group<T>(children, x->height, true, out);
}

// a is higher than b: b goes after the last of a.
template<class T>
void join_right(const inner* a, node* b, row<T>& out)
{
    row<T> children;
    for (std::uint32_t j = 0; j + 1 < a->count; ++j)
        children.share(a->child[j]);
    node* last = a->child[a->count - 1];
    if (last->height == b->height)
        mend_pair<T>(last, b, children);
    else
        join_right<T>(as_inner(last), b, children);
    group<T>(children, a->height, false, out);
}

// b is higher than a: a goes before the first of b.
template<class T>
void join_left(node* a, const inner* b, row<T>& out)
{
    row<T> children;
    node* first = b->child[0];
    if (first->height == a->height)
        mend_pair<T>(a, first, children);
    else
        join_left<T>(a, as_inner(first), children);
    for (std::uint32_t j = 1; j < b->count; ++j)
        children.share(b->child[j]);
    group<T>(children, b->height, true, out);
}

// A root of one child gives way to it.
template<class T>
ref<T> collapse(ref<T> r)
{
    while (r && r.get()->height != 0 && r.get()->count == 1) {
        auto next = ref<T>::share(as_inner(r.get())->child[0]);
        r = std::move(next);
    }
    return r;
}

template<class T>
ref<T> root_of(row<T>& r, unsigned height)
{
    if (r.size == 1)
        return collapse<T>(std::move(r.items[0]));
    return make_inner<T>(height + 1, r.items, r.size);
}

// All of a, then all of b.
template<class T>
ref<T> join(node* a, node* b)
{
    if (!a)
        return ref<T>::share(b);
    if (!b)
        return ref<T>::share(a);
    row<T> r;
    if (a->height == b->height)
        mend_pair<T>(a, b, r);
    else if (a->height > b->height)
        join_right<T>(as_inner(a), b, r);
    else
        join_left<T>(a, as_inner(b), r);
    return root_of<T>(r, std::max(a->height, b->height));
}

// The first n elements, 0 < n < size: only last children are cut.
template<class T>
ref<T> take_nodes(const node* n, std::size_t count)
{
    if (n->height == 0)
        return make_leaf<T>(as_leaf<T>(n)->data(), count);
    const auto* in = as_inner(n);
    std::size_t i = count - 1;
    const auto j = child_for(in, i);
    row<T> children;
    for (std::size_t k = 0; k < j; ++k)
        children.share(in->child[k]);
    node* c = in->child[j];
    if (i + 1 == size_of(c))
        children.share(c);
    else
        children.push(take_nodes<T>(c, i + 1));
    return make_inner<T>(in->height, children.items, children.size);
}

// All but the first n elements, 0 < n < size. The result may hold less than
// half; everything below it is mended.
template<class T>
ref<T> drop_nodes(const node* n, std::size_t skip)
{
    if (n->height == 0) {
        const auto* l = as_leaf<T>(n);
        return make_leaf<T>(l->data() + skip, l->count - skip);
    }
    const auto* in = as_inner(n);
    std::size_t i = skip;
    const auto j = child_for(in, i);
    row<T> children;
    auto next = j + 1;
    if (i == 0)
        children.share(in->child[j]);
    else {
        auto cut = drop_nodes<T>(in->child[j], i);
        if (next < in->count)
            mend_pair<T>(cut.get(), in->child[next++], children);
        else
            children.push(std::move(cut));
    }
    for (; next < in->count; ++next)
        children.share(in->child[next]);
    return make_inner<T>(in->height, children.items, children.size);
}

// A copy of the path to index i with the element there replaced by v.
template<class T, class V>
ref<T> set_nodes(const node* n, std::size_t i, V&& v)
{
    if (n->height == 0)
        return replaced_leaf<T>(as_leaf<T>(n), i, std::forward<V>(v));
    const auto* in = as_inner(n);
    const auto j = child_for(in, i);
    auto sub = set_nodes<T>(in->child[j], i, std::forward<V>(v));
    auto* c = new inner;
    c->height = in->height;
    c->count = in->count;
    c->regular = in->regular;
    c->dense = in->dense;
    for (std::uint32_t k = 0; k < in->count; ++k) {
        c->child[k] = in->child[k];
        c->sizes[k] = in->sizes[k];
        if (k != j)
            retain(c->child[k]);
    }
    c->child[j] = sub.take();
    return ref<T>(c);
}

// The element at index i when every node on its path is owned by the caller
// alone (so it may change in place), else null.
template<class T>
T* owned_element(node* n, std::size_t i)
{
    for (;;) {
        if (!n->unique())
            return nullptr;
        if (n->height == 0)
            return static_cast<leaf<T>*>(n)->data() + i;
        auto* in = static_cast<inner*>(n);
        n = in->child[child_for(in, i)];
    }
}

inline constexpr std::size_t max_height = 24;

// Appends leaf l (holding at least half) after the last leaf of a tree owned
// alone, in place, taking over the caller's reference: into the lowest node
// of the right edge with room, under a new chain of single children where the
// nodes below it are full, or under a new root where all of them are. False,
// with nothing changed, where a shared node would change or the last leaf
// holds less than half (a join mends that).
inline bool append_owned(node*& root, node* l)
{
    if (!root || root->height == 0)
        return false;
    inner* path[max_height];
    std::size_t depth = 0;
    node* n = root;
    for (;;) {
        if (!n->unique())
            return false;
        auto* in = static_cast<inner*>(n);
        path[depth++] = in;
        if (in->height == 1)
            break;
        n = in->child[in->count - 1];
    }
    inner* p = path[depth - 1];
    if (p->child[p->count - 1]->count < least)
        return false;
    // The nodes below the one that takes the new child are full, so each
    // may stop being last.
    std::size_t k = depth;
    while (k > 0 && path[k - 1]->count == width)
        --k;
    const unsigned top = k > 0 ? path[k - 1]->height : root->height + 1;
    // Make every new node before linking any, so running out of memory
    // leaves the tree as it was.
    inner* made[max_height + 1];
    std::size_t count = 0;
    try {
        for (unsigned h = top; h-- > 1;)
            made[count++] = new inner;
        if (k == 0)
            made[count++] = new inner;
    } catch (...) {
        while (count > 0)
            delete made[--count];
        throw;
    }
    const std::size_t added = l->count;
    node* below = l;
    for (unsigned h = 1; h < top; ++h) {
        inner* c = made[h - 1];
        c->height = h;
        c->count = 1;
        c->child[0] = below;
        c->sizes[0] = added;
        below = c;
    }
    if (k == 0) {
        inner* r = made[count - 1];
        r->height = top;
        r->count = 1;
        r->child[0] = root;
        r->sizes[0] = size_of(root);
        r->dense = static_cast<inner*>(root)->dense;
        root = r;
        path[0] = r;
        k = 1;
    }
    inner* a = path[k - 1];
    const auto shift = shift_of(a->height);
    a->regular = a->regular && shift <= max_regular_shift &&
                 size_of(a->child[a->count - 1]) == std::size_t{ 1 } << shift;
    a->dense = a->dense && a->regular;
    a->child[a->count] = below;
    a->sizes[a->count] = a->sizes[a->count - 1] + added;
    ++a->count;
    for (std::size_t j = k - 1; j-- > 0;) {
        path[j]->sizes[path[j]->count - 1] += added;
        path[j]->dense = path[j]->dense && path[j + 1]->dense;
    }
    return true;
}

// A dense tree over the given nodes of one height.
template<class T>
ref<T> build(std::vector<ref<T>> nodes, unsigned height)
{
    while (nodes.size() > 1) {
        std::vector<ref<T>> up;
        up.reserve((nodes.size() + width - 1) / width);
        for (std::size_t k = 0; k < nodes.size(); k += width)
            up.push_back(
              make_inner<T>(height + 1, nodes.data() + k, std::min(width, nodes.size() - k)));
        nodes = std::move(up);
        ++height;
    }
    return nodes.empty() ? ref<T>() : std::move(nodes[0]);
}

// What reading a sequence needs: a tree, then a tail leaf.
template<class T>
struct view
{
    const node* root = nullptr;
    std::size_t tree_size = 0;
    const leaf<T>* tail = nullptr;
    std::size_t size = 0;

    const T& operator[](std::size_t i) const
    {
        if (i >= tree_size)
            return tail->data()[i - tree_size];
        return leaf_for<T>(root, i)->data()[i];
    }

    // Element i and how many follow it in its leaf, itself included.
    const T* chunk(std::size_t i, std::size_t& left) const
    {
        if (i >= tree_size) {
            left = size - i;
            return tail->data() + (i - tree_size);
        }
        const auto* l = leaf_for<T>(root, i);
        left = l->count - i;
        return l->data() + i;
    }
};

template<class T>
bool equal_walk(const view<T>& a, const view<T>& b);

// Two trees of the same size: node by node while their shapes agree.
template<class T>
bool equal_trees(const node* a, const node* b)
{
    if (a == b)
        return true;
    if (a->height == b->height && a->count == b->count) {
        if (a->height == 0)
            return std::equal(
              as_leaf<T>(a)->data(), as_leaf<T>(a)->data() + a->count, as_leaf<T>(b)->data());
        const auto* x = as_inner(a);
        const auto* y = as_inner(b);
        if (std::equal(x->sizes, x->sizes + x->count, y->sizes)) {
            for (std::uint32_t j = 0; j < x->count; ++j)
                if (!equal_trees<T>(x->child[j], y->child[j]))
                    return false;
            return true;
        }
    }
    const auto n = size_of(a);
    return equal_walk<T>({ a, n, nullptr, n }, { b, n, nullptr, n });
}

template<class T>
bool equal(const view<T>& a, const view<T>& b)
{
    if (a.size != b.size)
        return false;
    if (a.tree_size != b.tree_size)
        return equal_walk(a, b);
    if (a.root && !equal_trees<T>(a.root, b.root))
        return false;
    const auto n = a.size - a.tree_size;
    return a.tail == b.tail || std::equal(a.tail->data(), a.tail->data() + n, b.tail->data());
}

// Compares a leaf at a time and skips the subtrees both share at the same place.
template<class T>
bool equal_walk(const view<T>& a, const view<T>& b)
{
    std::size_t i = 0;
    while (i < a.size) {
        const T* x = nullptr;
        const T* y = nullptr;
        std::size_t left_x = 0;
        std::size_t left_y = 0;
        if (i < a.tree_size && i < b.tree_size) {
            const node* nx = a.root;
            const node* ny = b.root;
            std::size_t ix = i;
            std::size_t iy = i;
            while (!(nx == ny && ix == iy) && (nx->height != 0 || ny->height != 0)) {
                const auto hx = nx->height;
                const auto hy = ny->height;
                if (hx >= hy)
                    nx = as_inner(nx)->child[child_for(as_inner(nx), ix)];
                if (hy >= hx)
                    ny = as_inner(ny)->child[child_for(as_inner(ny), iy)];
            }
            if (nx == ny && ix == iy) {
                i += size_of(nx) - ix;
                continue;
            }
            x = as_leaf<T>(nx)->data() + ix;
            left_x = nx->count - ix;
            y = as_leaf<T>(ny)->data() + iy;
            left_y = ny->count - iy;
        } else {
            x = a.chunk(i, left_x);
            y = b.chunk(i, left_y);
        }
        const auto n = std::min(left_x, left_y);
        if (x != y && !std::equal(x, x + n, y))
            return false;
        i += n;
    }
    return true;
}

// The shape rules above hold, and the sizes and regular marks are right; for tests.
template<class T>
bool valid(const node* n, bool last)
{
    if (n->count == 0 || n->count > width || (!last && n->count < least))
        return false;
    if (n->height == 0)
        return true;
    const auto* in = as_inner(n);
    const auto shift = shift_of(in->height);
    std::size_t total = 0;
    for (std::uint32_t j = 0; j < in->count; ++j) {
        const node* c = in->child[j];
        const bool is_last = j + 1 == in->count;
        if (c->height + 1 != in->height || !valid<T>(c, is_last))
            return false;
        total += size_of(c);
        if (in->sizes[j] != total)
            return false;
        if (in->regular && !is_last &&
            (shift > max_regular_shift || size_of(c) != std::size_t{ 1 } << shift))
            return false;
        if (in->dense && (!in->regular || (c->height != 0 && !as_inner(c)->dense)))
            return false;
    }
    return true;
}

template<class T>
bool valid_root(const node* n)
{
    return !n || ((n->height == 0 || n->count >= 2) && valid<T>(n, true));
}

} // namespace zan::persist::detail::chunk
