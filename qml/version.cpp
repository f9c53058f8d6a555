#include "qml/version.hpp"
