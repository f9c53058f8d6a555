#include "lib/flux/detail/node.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace zan::flux::detail {

void node_base::link_parent(node_base& parent)
{
    parents_.push_back({ parent.shared_from_this(), parent.children_.size() });
    parent.children_.push_back(this);
    rank_ = std::max(rank_, parent.rank_ + 1);
}

void node_base::compact_children()
{
    if (holes_ < 16 || holes_ * 2 < children_.size())
        return;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < children_.size(); ++i) {
        node_base* child = children_[i];
        if (!child)
            continue;
        if (kept != i) {
            for (auto& l : child->parents_)
                if (l.parent.get() == this && l.slot == i)
                    l.slot = kept;
            children_[kept] = child;
        }
        ++kept;
    }
    children_.resize(kept);
    children_.shrink_to_fit();
    holes_ = 0;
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
            mark_changed(root);
        }
        for (std::size_t rank = 1; rank < buckets_.size(); ++rank) {
            // Children rank higher than the node being recomputed, so they only
            // ever land in later buckets; index afresh as buckets_ may grow.
            for (std::size_t i = 0; i < buckets_[rank].size(); ++i) {
                node_base* node = std::exchange(buckets_[rank][i], nullptr);
                if (!node)
                    continue;
                node->scheduled_in_ = nullptr;
                if (recompute(*node) && !node->dying_)
                    mark_changed(node->shared_from_this());
            }
        }
        for (auto& root : roots)
            notify(root);
        for (auto& node : changed_) {
            node->changed_ = false;
            node->changed_children_.clear();
        }
    }

    void forget(const node_base& node) { buckets_[node.rank_][node.scheduled_slot_] = nullptr; }

  private:
    static std::vector<std::vector<node_base*>>& spare_buckets()
    {
        thread_local std::vector<std::vector<node_base*>> spare;
        return spare;
    }

    static bool recompute(node_base& node)
    {
        // A failing derivation keeps its last value; the rest of the commit goes on.
        try {
            return node.recompute();
        } catch (const std::exception& e) {
            spdlog::error("uncaught exception in reader: {}", e.what());
        } catch (...) {
            spdlog::error("uncaught exception in reader: {}", "unknown exception");
        }
        return false;
    }

    void mark_changed(const std::shared_ptr<node_base>& node)
    {
        node->changed_ = true;
        changed_.push_back(node);
        for (auto& l : node->parents_)
            if (l.parent->changed_)
                l.parent->changed_children_.push_back(node);
        // No user code runs in this loop, so no child dies meanwhile.
        for (node_base* child : node->children_) {
            // A child whose destruction has begun is no longer reachable.
            if (!child || child->scheduled_in_ || child->dying_)
                continue;
            if (buckets_.size() <= child->rank_)
                buckets_.resize(child->rank_ + 1);
            auto& bucket = buckets_[child->rank_];
            child->scheduled_in_ = this;
            child->scheduled_slot_ = bucket.size();
            bucket.push_back(child);
        }
    }

    static void notify(const std::shared_ptr<node_base>& node)
    {
        if (!node->changed_)
            return;
        node->changed_ = false;
        // Watchers may start another propagation, so take the list first.
        auto next = std::move(node->changed_children_);
        node->changed_children_.clear();
        node->emit();
        for (auto& child : next)
            notify(child);
    }

    std::vector<std::vector<node_base*>> buckets_;
    std::vector<std::shared_ptr<node_base>> changed_;
};

node_base::~node_base()
{
    if (scheduled_in_)
        scheduled_in_->forget(*this);
    for (auto& [parent, slot] : parents_) {
        parent->children_[slot] = nullptr;
        ++parent->holes_;
        parent->compact_children();
    }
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
