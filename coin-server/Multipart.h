#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace coin {

// The boundary of a "multipart/form-data; boundary=..." content type, or nullopt.
std::optional<std::string> multipartBoundary(std::string_view contentType);

// Reads a multipart form body: the game's own form (parts start with CR LF and a delimiter, the
// last part runs to the end of the body) as well as well-formed bodies with a closing delimiter
// and an epilogue. nullopt for anything else: no part, a part without a name, a name given
// twice, more than `maxParts` parts, headers cut short.
std::optional<std::map<std::string, std::string>> parseMultipartForm(std::string_view body,
                                                                     std::string_view boundary,
                                                                     std::size_t maxParts = 16);

}  // namespace coin
