#include "qml/version_object.hpp"
