// Only the thread-sanitizer build switches coroutine stacks through ucontext
// fibres, which the sanitizer can follow. Debian builds Boost.Context for its
// assembler switch, so the ucontext fibres' per-thread record of the running
// fibre is defined here.
#if defined(BOOST_USE_UCONTEXT)

#include <boost/context/fiber.hpp>

#include <memory>

namespace boost::context::detail {

fiber_activation_record*& fiber_activation_record::current() noexcept
{
    // The thread's own context is the first running record; it lives with the thread.
    thread_local std::unique_ptr<fiber_activation_record> thread_record{
        new fiber_activation_record
    };
    thread_local fiber_activation_record* running = thread_record.get();
    return running;
}

} // namespace boost::context::detail

#endif
