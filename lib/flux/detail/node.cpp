#include "lib/flux/detail/node.hpp"

#include <spdlog/spdlog.h>

#include <exception>

namespace zan::flux::detail {

class propagation
{
  public:
    void run(std::span<const std::shared_ptr<node_base>> roots)
    {
        for (auto& root : roots) {
            mark_changed(root);
        }
        for (std::size_t rank = 1; rank < buckets_.size(); ++rank) {
            // Children rank higher than the node being recomputed, so they only
            // ever land in later buckets; index afresh as buckets_ may grow.
            for (std::size_t i = 0; i < buckets_[rank].size(); ++i) {
                // The bucket itself does not change meanwhile, so its elements
                // stay where they are even when buckets_ grows.
                const auto& node = buckets_[rank][i];
                node->scheduled_ = false;
                if (recompute(*node))
                    mark_changed(node);
            }
        }
        for (auto& root : roots)
            notify(root);
        for (auto& node : changed_) {
            node->changed_ = false;
            node->changed_children_.clear();
        }
    }

  private:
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
        for (auto* parent : node->parents_)
            if (parent->changed_)
                parent->changed_children_.push_back(node);
        // One pass that schedules the live children and drops the dead ones.
        auto& children = node->children_;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < children.size(); ++i) {
            auto child = children[i].lock();
            if (!child)
                continue;
            if (kept != i)
                children[kept] = std::move(children[i]);
            ++kept;
            if (child->scheduled_)
                continue;
            child->scheduled_ = true;
            if (buckets_.size() <= child->rank_)
                buckets_.resize(child->rank_ + 1);
            auto& bucket = buckets_[child->rank_];
            if (bucket.empty())
                bucket.reserve(children.size());
            bucket.push_back(std::move(child));
        }
        children.resize(kept);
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

    std::vector<std::vector<std::shared_ptr<node_base>>> buckets_;
    std::vector<std::shared_ptr<node_base>> changed_;
};

void propagate(std::span<const std::shared_ptr<node_base>> changed_roots)
{
    propagation{}.run(changed_roots);
}

void propagate(const std::shared_ptr<node_base>& changed_root)
{
    propagate(std::span{ &changed_root, 1 });
}

} // namespace zan::flux::detail
