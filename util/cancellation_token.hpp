#pragma once

#include <atomic>
#include <memory>

namespace zan::util {

// A shared "please stop" flag: the worker pool sets it, the job polls it
// between units of work. Copies share the flag; a default token has none and
// is never cancelled.
class cancellation_token
{
  public:
    cancellation_token() = default;

    static cancellation_token fresh()
    {
        cancellation_token token;
        token.flag_ = std::make_shared<std::atomic<bool>>(false);
        return token;
    }

    // Any thread.
    bool is_cancelled() const { return flag_ && flag_->load(); }
    // Any thread.
    void cancel() const
    {
        if (flag_)
            flag_->exchange(true);
    }

    friend bool operator==(const cancellation_token& a, const cancellation_token& b)
    {
        return a.flag_ == b.flag_;
    }

  private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

} // namespace zan::util
