#pragma once

#include "model/app/history.hpp"

namespace zan::model {

// Shows what the history step would give, without taking it.
struct preview_action
{
    history_action action;
};

} // namespace zan::model
