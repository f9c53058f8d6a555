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

void communicator::take_rt_messages()
{
    std::lock_guard lock{ rt_to_async_consumer_ };
    rt_to_async_.consume(async());
}

void communicator::publish_to_rt()
{
    std::lock_guard lock{ async_to_rt_producer_ };
    async_to_rt_.publish();
}

void communicator::process_async()
{
    auto ctx = async();
    take_rt_messages();
    to_async_.consume(ctx);
    to_finish_.consume(ctx);
    publish_to_rt();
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
    // An async thread that gets no core for a while (a loaded machine), or
    // that a long job holds, leaves the real-time thread's messages waiting.
    // Were their queue to fill, the real-time thread would have to drop them:
    // the releases among them would free there, and the requests for the
    // user would be lost. The user thread takes them in its place first.
    if (rt_to_async_.backlogged()) {
        take_rt_messages();
        publish_to_rt();
    }
    to_user_.consume(user());
    user_to_rt_.publish();
}

} // namespace zan::audio
