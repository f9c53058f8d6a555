/*
 * Guards a count with a mutex and lets an owner wait on it for its members. A member with a group
 * holds one count: construction and copying raise it, a move hands it on, destruction lowers it.
 */
#include "util/latch.hpp"

#include <utility>

namespace zan::util {

void latch::count_up(std::uint64_t n)
{
    std::lock_guard lock{ mutex_ };
    count_ += n;
}

void latch::count_down(std::uint64_t n)
{
    std::lock_guard lock{ mutex_ };
    count_ -= n;
    // Notified under the mutex, so no waiter can return and destroy the latch before notify_all is
    // done.
    if (count_ == 0)
        zero_.notify_all();
}

void latch::wait()
{
    std::unique_lock lock{ mutex_ };
    zero_.wait(lock, [this] { return count_ == 0; });
}

bool latch::try_wait()
{
    std::lock_guard lock{ mutex_ };
    return count_ == 0;
}

lifetime_group::member::member(lifetime_group& group)
  : group_{ &group }
{
    group_->latch_.count_up();
}

lifetime_group::member::member(const member& other)
  : group_{ other.group_ }
{
    if (group_)
        group_->latch_.count_up();
}

lifetime_group::member::member(member&& other) noexcept
  : group_{ std::exchange(other.group_, nullptr) }
{
}

lifetime_group::member& lifetime_group::member::operator=(member other) noexcept
{
    std::swap(group_, other.group_);
    return *this;
}

lifetime_group::member::~member()
{
    if (group_)
        group_->latch_.count_down();
}

} // namespace zan::util
