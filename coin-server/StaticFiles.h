#pragma once

// The built web game's files as the coin server serves them: which file a request names, and
// the type it is sent as.

#include <string>
#include <string_view>

namespace coin {

// The file under `root` (a canonical folder) that a request target names, or "" when it names
// none: a path outside the root, a hidden name, a folder, or one that is not there.
std::string staticFilePath(const std::string& root, std::string_view target);
// The Content-Type sent with a file of that name.
std::string_view staticContentType(std::string_view path);

// A precompressed copy the build wrote beside a file ("game.wasm.br", "game.wasm.gz"), chosen by
// the request's Accept-Encoding (brotli before gzip); an empty path when the client takes
// neither or no copy is there. A copy older than its file is passed over: it would send a
// stale build.
struct EncodedFile {
  std::string path;
  std::string_view encoding;
};
EncodedFile staticEncodedFile(const std::string& file, std::string_view acceptEncoding);

}  // namespace coin
