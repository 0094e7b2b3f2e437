#pragma once

#include <stdlib.h>

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/base/Log.h"
#include "tests/support/TestFiles.h"

namespace engine::testing {

using testing_support::LogCapture;
using testing_support::ScratchFolder;

}  // namespace engine::testing
