#pragma once

#include <string>
#include <string_view>

namespace AppBase {

// The SHA-1 digest of the bytes of `text` (UTF-8) as 40 lower-case hexadecimal digits: the form
// the server expects of the hosts' createSHA1String.
std::string sha1Hex(std::string_view text);

}  // namespace AppBase
