#include "model/app_state/messenger.hpp"

#include "model/arrangement/overloaded.hpp"

namespace zan::model {

namespace {

using message_list = persist::flex_vector<message>;

message_list post(const message_list& messages, const message& posted)
{
    if (posted.id.empty())
        return messages.push_back(posted);
    auto result = messages;
    bool matched = false;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (messages[i].id == posted.id) {
            result = std::move(result).set(i, posted);
            matched = true;
        }
    }
    return matched ? result : messages.push_back(posted);
}

template<typename Keep>
message_list keep_if(const message_list& messages, Keep keep)
{
    auto result = messages;
    // Backwards, so positions of the elements still to visit stay valid.
    for (auto i = messages.size(); i-- > 0;) {
        if (!keep(messages[i]))
            result = std::move(result).erase(i);
    }
    return result;
}

} // namespace

std::pair<messenger, messenger_effect> update(messenger model, messenger_action action)
{
    auto& messages = model.messages;
    auto effect = std::visit(
      overloaded{
        [&](const message& posted) -> messenger_effect {
            messages = post(messages, posted);
            return flux::noop;
        },
        [&](const dismiss_message_by_id_action& a) -> messenger_effect {
            messages = keep_if(messages, [&](const message& m) { return m.id != a.id; });
            return flux::noop;
        },
        [&](const dismiss_message_at_index_action& a) -> messenger_effect {
            if (a.index < messages.size())
                messages = messages.erase(static_cast<std::size_t>(a.index));
            return flux::noop;
        },
        [&](const dismiss_all_action&) -> messenger_effect {
            messages = keep_if(messages, [](const message& m) {
                return m.type == message_type::progress ||
                       m.type == message_type::cancellable_progress;
            });
            return flux::noop;
        },
        [&](const cancel_at_index_action& a) -> messenger_effect {
            if (a.index >= messages.size())
                return flux::noop;
            auto job = messages[static_cast<std::size_t>(a.index)].work_id;
            return [job](const flux::context<messenger_action, flux::ref<util::workers>>& ctx) {
                ctx.get<util::workers>().cancel(job);
            };
        } },
      action);
    return { std::move(model), std::move(effect) };
}

} // namespace zan::model
