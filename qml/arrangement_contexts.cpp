/*
 * Derives from the document's full context the narrower ones for the members and views, so that
 * each can send only the kinds of action it is meant to.
 */
#include "qml/arrangement_object.hpp"

#include <utility>

namespace zan::qml {

Arrangement::member_contexts Arrangement::narrow(context_t const& context)
{
    flux::context<model::arrangement_action> const lists{ context };
    return { playback::player_context{ context },
             Timeline::context_t{ context },
             AudioFiles::context_t{ context },
             flux::context<model::edit_action>{ context },
             lists,
             flux::context<model::device::equaliser_action>{ context },
             flux::context<model::device::limiter_action>{ context },
             lanes_context_t{ context },
             flux::context<model::form_action>{ [lists](model::form_action a) {
                                                   // A form action does not say which form it means, so
                                                   // it is wrapped as one for the current form before
                                                   // it is sent on. The lambda keeps its own copy of
                                                   // lists because the returned context outlives this
                                                   // call.
                                                   return lists.dispatch(
                                                     model::current_form_action{ std::move(a) });
                                               },
                                                lists.loop() } };
}

} // namespace zan::qml
