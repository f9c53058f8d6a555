#include "lib/flux/detail/node.hpp"

#include "lib/flux/log.hpp"

#include <algorithm>
#include <exception>
#include <utility>

namespace zan::flux::detail {

void node_base::link_parent(node_base& parent)
{
    auto& parents = links().parents;
    auto& children = parent.links().children;
    // Only a child of one parent is recomputed straight from it.
    if (parents.size() == 1) {
        auto& first = parents.front();
        first.parent->links_->children[first.slot].recompute = nullptr;
    }
    parents.push_back({ parent.shared_from_this(), children.size() });
    children.push_back({ this, parents.size() == 1 ? direct_recompute : nullptr });
    rank_ = std::max(rank_, parent.rank_ + 1);
}

void node_base::compact_children()
{
    auto& [children, holes, parents, changed_children] = *links_;
    if (visiting_children_ || holes < 16 || holes * 2 < children.size())
        return;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
        node_base* child = children[i].node;
        if (!child)
            continue;
        if (kept != i) {
            for (auto& l : child->links_->parents)
                if (l.parent.get() == this && l.slot == i)
                    l.slot = kept;
            children[kept] = children[i];
        }
        ++kept;
    }
    children.resize(kept);
    children.shrink_to_fit();
    holes = 0;
}

// Scheduled nodes are kept by address: no user code runs while they are
// scheduled but their own derivations, and a node dropped meanwhile takes
// itself off. Changed nodes, whose watchers run, are kept alive.
class propagation
{
  public:
    propagation()
    {
        // Reuse the buckets of the last commit on this thread, unless a
        // commit inside a watcher holds them.
        auto& spare = spare_buckets();
        buckets_.swap(spare);
    }
    ~propagation()
    {
        // Only a commit broken off by a throw leaves nodes scheduled.
        for (auto& bucket : buckets_) {
            for (node_base* node : bucket)
                if (node)
                    node->scheduled_in_ = nullptr;
            bucket.clear();
        }
        auto& spare = spare_buckets();
        if (spare.empty())
            spare.swap(buckets_);
    }
    propagation(const propagation&) = delete;
    propagation& operator=(const propagation&) = delete;

    void run(std::span<const std::shared_ptr<node_base>> roots)
    {
        for (auto& root : roots) {
            changed_.push_back(root);
            settle();
        }
        for (std::size_t rank = 1; rank < buckets_.size(); ++rank) {
            // Children rank higher than the node being recomputed, so they only
            // ever land in later buckets; index afresh as buckets_ may grow.
            for (std::size_t i = 0; i < buckets_[rank].size(); ++i) {
                node_base* node = std::exchange(buckets_[rank][i], nullptr);
                if (!node)
                    continue;
                node->scheduled_in_ = nullptr;
                if (recompute(*node) && !node->dying_) {
                    changed_.push_back(node->shared_from_this());
                    settle();
                }
            }
        }
        for (auto& root : roots)
            notify(root);
        for (auto& node : changed_) {
            node->changed_ = false;
            if (node->links_)
                node->links_->changed_children.clear();
        }
    }

    void forget(const node_base& node) { buckets_[node.rank_][node.scheduled_slot_] = nullptr; }

  private:
    static std::vector<std::vector<node_base*>>& spare_buckets()
    {
        thread_local std::vector<std::vector<node_base*>> spare;
        return spare;
    }

    // A failing derivation keeps its last value; the rest of the commit goes on.
    static bool recompute(node_base& node)
    {
        try {
            return node.recompute();
        } catch (...) {
            report_failed_derivation();
        }
        return false;
    }

    // In a handler: logs what the derivation threw.
    static void report_failed_derivation()
    {
        try {
            throw;
        } catch (...) {
            log_uncaught("reader");
        }
    }

    // Marks the node last added to changed_ and goes through its children:
    // one with no other parent has its only source final, so it is recomputed
    // at once (and when it changed, its own children in turn, breadth first);
    // the others wait in their rank's bucket for all their parents. Most
    // derived values hang off one source, so most nodes are reached once.
    void settle()
    {
        for (std::size_t next = changed_.size() - 1; next < changed_.size(); ++next) {
            node_base& node = *changed_[next];
            node.changed_ = true;
            if (!node.links_)
                continue;
            for (auto& l : node.links_->parents)
                if (l.parent->changed_)
                    l.parent->links_->changed_children.push_back(changed_[next]);
            node.visiting_children_ = true;
            visit_children(node.links_->children);
            node.visiting_children_ = false;
        }
    }

    // The loop every commit runs over every reached node, kept small: it
    // reads the children's entries in a row, calls their derivations
    // directly, and the handler for failing ones sits outside it. Dying
    // children have already left the list. Derivations run in it and may drop
    // children (compaction is held off, so every slot stays where it is) or
    // make new ones, which start from the final value and are left out.
    void visit_children(const std::vector<node_base::child>& children)
    {
        const std::size_t count = children.size();
        std::size_t c = 0;
        while (c < count) {
            try {
                for (; c < count; ++c) {
                    const auto [child, direct] = children[c];
                    if (!child)
                        continue;
                    if (!direct) {
                        if (!child->scheduled_in_)
                            schedule(*child);
                        continue;
                    }
                    // Still listed afterwards unless it died meanwhile.
                    if (direct(*child) && children[c].node)
                        changed_.push_back(child->shared_from_this());
                }
            } catch (...) {
                report_failed_derivation();
                ++c;
            }
        }
    }

    void schedule(node_base& child)
    {
        if (buckets_.size() <= child.rank_)
            buckets_.resize(child.rank_ + 1);
        auto& bucket = buckets_[child.rank_];
        child.scheduled_in_ = this;
        child.scheduled_slot_ = static_cast<std::uint32_t>(bucket.size());
        bucket.push_back(&child);
    }

    static void notify(const std::shared_ptr<node_base>& node)
    {
        if (!node->changed_)
            return;
        node->changed_ = false;
        // Watchers may start another propagation, so take the list first.
        std::vector<std::shared_ptr<node_base>> next;
        if (node->links_)
            next.swap(node->links_->changed_children);
        node->emit();
        for (auto& child : next)
            notify(child);
    }

    std::vector<std::vector<node_base*>> buckets_;
    std::vector<std::shared_ptr<node_base>> changed_;
};

void node_base::about_to_die() noexcept
{
    dying_ = true;
    if (scheduled_in_) {
        scheduled_in_->forget(*this);
        scheduled_in_ = nullptr;
    }
    if (!links_)
        return;
    for (auto& [parent, slot] : links_->parents) {
        parent->links_->children[slot].node = nullptr;
        ++parent->links_->holes;
        parent->compact_children();
    }
}

node_base::~node_base()
{
    // Only a node that never had an owner comes here alive.
    if (!dying_)
        about_to_die();
}

void propagate(std::span<const std::shared_ptr<node_base>> changed_roots)
{
    propagation{}.run(changed_roots);
}

void propagate(const std::shared_ptr<node_base>& changed_root)
{
    propagate(std::span{ &changed_root, 1 });
}

} // namespace zan::flux::detail
