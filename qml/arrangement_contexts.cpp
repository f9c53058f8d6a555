#include "qml/arrangement.hpp"

namespace zan::qml {

Arrangement::member_contexts Arrangement::narrow(context_t const& context)
{
    return { playback::player_context{ context },
             Timeline::context_t{ context },
             AudioFiles::context_t{ context },
             flux::context<model::edit_action>{ context },
             flux::context<model::arrangement_action>{ context },
             flux::context<model::device::equaliser_action>{ context },
             flux::context<model::device::limiter_action>{ context } };
}

} // namespace zan::qml
