#pragma once

#include "lib/flux/connection.hpp"

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace zan::flux::detail {

// Whether values of T compare with `!=`. The standard containers declare their
// comparisons whatever their elements, so look inside them.
template<typename T>
concept declares_inequality = requires(const T& a)
{
    {
        a != a
        } -> std::convertible_to<bool>;
};
template<typename T>
struct has_equality : std::bool_constant<declares_inequality<T>>
{
};
template<typename T, typename A>
struct has_equality<std::vector<T, A>> : has_equality<T>
{
};
template<typename T>
struct has_equality<std::optional<T>> : has_equality<T>
{
};
template<typename A, typename B>
struct has_equality<std::pair<A, B>> : std::conjunction<has_equality<A>, has_equality<B>>
{
};
template<typename... Ts>
struct has_equality<std::tuple<Ts...>> : std::conjunction<has_equality<Ts>...>
{
};
template<typename... Ts>
struct has_equality<std::variant<Ts...>> : std::conjunction<has_equality<Ts>...>
{
};
template<typename K, typename V, typename C, typename A>
struct has_equality<std::map<K, V, C, A>> : std::conjunction<has_equality<K>, has_equality<V>>
{
};

// Whether a new value counts as a change: `!=` where the type has it (so NaN
// always changes), always for types without equality.
template<typename T>
bool differs(const T& a, const T& b)
{
    if constexpr (has_equality<T>::value)
        return static_cast<bool>(a != b);
    else
        return true;
}

// One vertex of the graph of values. Children own their parents, so a
// derived value keeps its sources alive; parents know their children only by
// address, and a child unlinks itself when it dies, so neither a dropped
// reader nor its memory lingers in a long-lived parent.
class propagation;

class node_base : public std::enable_shared_from_this<node_base>
{
  public:
    node_base() = default;
    node_base(const node_base&) = delete;
    node_base& operator=(const node_base&) = delete;
    virtual ~node_base();

    std::size_t rank() const { return rank_; }

    // Recomputes from the parents; true when the value changed.
    virtual bool recompute() = 0;
    // Calls the watchers with the current value.
    virtual void emit() = 0;

    // Live children; for tests.
    std::size_t child_count() const { return links_ ? links_->children.size() - links_->holes : 0; }

    // Called by the allocator of make_node when the last owner let go, before
    // the destructors run: from then on no commit reaches this node.
    void about_to_die() noexcept;

    using recompute_fn = bool (*)(node_base&);
    // Set by make_node: recomputes this node without a virtual call, so that
    // a parent's walk over its children reads nothing of a child but what
    // its derivation reads.
    recompute_fn direct_recompute = nullptr;

  protected:
    // Called once per parent, when both are owned by shared pointers.
    void link_parent(node_base& parent);

  private:
    friend class propagation;

    struct link
    {
        std::shared_ptr<node_base> parent;
        // Where this node stands in the parent's list of children.
        std::size_t slot;
    };

    struct child
    {
        // Null where a child died since the last compaction.
        node_base* node;
        // Null when the child has other parents too: it then waits for all
        // of them in its rank's bucket.
        recompute_fn recompute;
    };

    // What a commit reads only of nodes that changed, and what linking and
    // dying use: kept out of line, so that the part a commit reads of every
    // node it reaches (the fields below and the derived node's value and
    // sources) stays within a cache line or two.
    struct links_type
    {
        std::vector<child> children;
        std::size_t holes = 0;
        std::vector<link> parents;
        // Children that changed in the running propagation, to notify after this.
        std::vector<std::shared_ptr<node_base>> changed_children;
    };

    links_type& links()
    {
        if (!links_)
            links_ = std::make_unique<links_type>();
        return *links_;
    }

    // Closes up the holes dead children left once they are the majority,
    // telling each moved child its new place.
    void compact_children();

    // Roots have rank 0; a derived node ranks above all its parents, so
    // recomputing in rank order sees every parent already up to date.
    std::uint32_t rank_ = 0;
    // The running commit that is to recompute this node, and where it keeps
    // it, so a node dropped meanwhile takes itself off.
    std::uint32_t scheduled_slot_ = 0;
    propagation* scheduled_in_ = nullptr;
    // Set when the last owner let go; the node has left its parents' lists.
    bool dying_ = false;
    bool changed_ = false;
    // Set while a commit walks the children, which then stay in place.
    bool visiting_children_ = false;
    std::unique_ptr<links_type> links_;
};

// Allocates nodes beside their shared counts and tells a node it is dying
// before destroying it.
template<typename N>
struct node_allocator
{
    using value_type = N;

    node_allocator() = default;
    template<typename U>
    node_allocator(const node_allocator<U>&) noexcept
    {
    }

    N* allocate(std::size_t n) { return std::allocator<N>{}.allocate(n); }
    void deallocate(N* p, std::size_t n) noexcept { std::allocator<N>{}.deallocate(p, n); }

    template<typename U>
    void destroy(U* p) noexcept
    {
        if constexpr (std::is_base_of_v<node_base, U>)
            p->about_to_die();
        p->~U();
    }

    friend bool operator==(const node_allocator&, const node_allocator&) { return true; }
};

template<typename N>
bool recompute_as(node_base& node)
{
    return static_cast<N&>(node).N::recompute();
}

template<typename N, typename... Args>
std::shared_ptr<N> make_node(Args&&... args)
{
    auto node = std::allocate_shared<N>(node_allocator<N>{}, std::forward<Args>(args)...);
    node->direct_recompute = &recompute_as<N>;
    return node;
}

// Roots whose values were just replaced: recompute everything derived from
// them, then notify the watchers of every changed node, each root's subtree in
// the given order, a node's own watchers before those of its descendants.
void propagate(std::span<const std::shared_ptr<node_base>> changed_roots);
void propagate(const std::shared_ptr<node_base>& changed_root);

template<typename T>
class value_node : public node_base
{
  public:
    explicit value_node(T value)
      : value_{ std::move(value) }
    {
    }

    const T& value() const { return value_; }
    signal<const T&>& observers()
    {
        if (!observers_)
            observers_ = std::make_unique<signal<const T&>>();
        return *observers_;
    }
    void emit() override
    {
        if (observers_)
            (*observers_)(value_);
    }

  protected:
    bool assign(T value)
    {
        if (!differs(value_, value))
            return false;
        value_ = std::move(value);
        return true;
    }

    template<typename... Parents>
    void attach(const std::shared_ptr<Parents>&... parents)
    {
        (this->link_parent(*parents), ...);
    }

    T value_;
    // Made when the first watcher connects: most derived values in a graph
    // feed other derivations and are never watched themselves.
    std::unique_ptr<signal<const T&>> observers_;
};

// A node whose value is set from outside rather than computed.
class root_base
{
  public:
    virtual ~root_base() = default;
    // Takes in what was set or sensed since the last commit; true on change.
    virtual bool refresh() = 0;
};

template<typename T>
class root_node : public value_node<T>
{
  public:
    using value_node<T>::value_node;

    bool push(T value) { return this->assign(std::move(value)); }
    bool recompute() override { return false; }
};

template<typename T>
class cursor_node : public value_node<T>
{
  public:
    using value_node<T>::value_node;

    // Writes a new value towards the root.
    virtual void send_up(T value) = 0;
    // The value as written so far, including writes not yet committed.
    virtual T latest() const = 0;
};

[[noreturn]] inline void throw_uninitialized_reader()
{
    throw std::logic_error{ "Accessing uninitialized reader" };
}

[[noreturn]] inline void throw_uninitialized_writer()
{
    throw std::logic_error{ "Accessing uninitialized writer" };
}

} // namespace zan::flux::detail
