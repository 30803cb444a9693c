// Names of the files in one folder that match prefix*suffix.
#pragma once

#include <vector>

#include "Types.h"

// The plain names (no folder) of the regular files in folder whose names
// begin with prefix and end with suffix (case-sensitive), in the order the
// system lists them. A folder that cannot be read lists nothing.
std::vector<WString> ListMatchingFiles(const WCHAR* folder, const WString& prefix, const WString& suffix);
