#include "audio/communicator.hpp"

namespace zan::audio {

void communicator::process_rt()
{
    auto ctx = rt();
    user_to_rt_.consume(ctx);
    async_to_rt_.consume(ctx);
    rt_to_rt_.run(ctx);
    rt_to_async_.publish();
}

void communicator::process_async()
{
    auto ctx = async();
    rt_to_async_.consume(ctx);
    to_async_.consume(ctx);
    to_finish_.consume(ctx);
    async_to_rt_.publish();
    // What the real-time thread could only count is logged here.
    rt_to_rt_.log_dropped();
    rt_to_async_.log_dropped();
    async_to_rt_.log_dropped();
    rt_events::log_pending();
}

void communicator::finish_async()
{
    to_finish_.consume(async());
}

void communicator::process_user()
{
    to_user_.consume(user());
    user_to_rt_.publish();
}

} // namespace zan::audio
