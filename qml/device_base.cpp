#include "qml/device_base.hpp"
