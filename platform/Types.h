// The module's own view of the platform types: the public ones plus a few
// conveniences that never cross the interface.
#pragma once

#include <string>

#include "ZorTypes.h"

typedef std::u16string WString;
