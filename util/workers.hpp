#pragma once

#include "util/cancellation_token.hpp"
#include "util/uuid.hpp"

#include <functional>

namespace zan::util {

struct work_tag
{};
using work_id = uuid_for<work_tag>;

// Runs jobs on background threads; what the store's effects receive.
class workers
{
  public:
    using job_t = std::function<void()>;
    using cancellable_job_t = std::function<void(cancellation_token)>;

    virtual ~workers() = default;

    // Any thread. Never runs the job on the calling thread.
    virtual void post(job_t job) = 0;
    // Any thread. Every job posted under one id while another is unfinished
    // shares its token.
    virtual void post(work_id id, cancellable_job_t job) = 0;
    // Any thread. Cancels every unfinished job posted under the id.
    virtual void cancel(work_id id) = 0;
};

} // namespace zan::util
