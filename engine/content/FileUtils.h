#pragma once

#include <string_view>

#include "engine/content/Plist.h"
#include "engine/content/ResourcePaths.h"

namespace engine {

// The process's resource paths, as the game reaches them: the data root and the search paths
// under it ("Images"). The platform sets them at launch; a test harness points them at the
// shipped data.
ResourcePaths& fileUtils();

// A property list found through the resource paths; an empty dictionary (and a log line naming
// the file) when it is missing or malformed.
PlistValue loadPlist(std::string_view name);

}  // namespace engine
