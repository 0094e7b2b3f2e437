/*
 * Maps a request target to a file under the web root, names its content type, and picks a
 * compressed copy the client accepts. The target is cut at its query, percent-decoded once, split
 * into segments and rebuilt, and the resolved result must still lie under the root. An empty path
 * is the one sign of refusal or absence in both lookups. The functions share no state, but the
 * root must already be canonical and without a trailing slash, because it is compared as text.
 */
#include "coin-server/StaticFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>

namespace coin {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether an Accept-Encoding header takes `coding` with a weight above zero ("gzip;q=0" refuses
// it).
bool accepts(std::string_view header, std::string_view coding) {
  // The first item that names the coding decides. An empty header gives one empty item, which
  // matches nothing, so the answer is false.
  std::size_t at = 0;
  while (at <= header.size()) {
    const std::size_t end = std::min(header.find(',', at), header.size());
    std::string_view item = header.substr(at, end - at);
    at = end + 1;
    const std::size_t semicolon = std::min(item.find(';'), item.size());
    std::string_view name = item.substr(0, semicolon);
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front()))) {
      name.remove_prefix(1);
    }
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) {
      name.remove_suffix(1);
    }
    if (name.size() != coding.size() ||
        !std::equal(name.begin(), name.end(), coding.begin(), [](char a, char b) {
          // Only the header's letters are lowered, so `coding` must be passed in lower case.
          return std::tolower(static_cast<unsigned char>(a)) == b;
        })) {
      continue;
    }
    std::string params(item.substr(semicolon));
    params.erase(std::remove_if(params.begin(), params.end(),
                                [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
                 params.end());
    const std::size_t q = params.find(";q=");
    if (q == std::string::npos) return true;
    // Without a further ';' the count is huge and substr stops at the end. "gzip;q=0.5" leaves
    // "0.5", whose 5 makes it accepted, while "0.000" holds nothing but zeros and a dot and is
    // refused.
    const std::string weight = params.substr(q + 3, params.find(';', q + 1) - (q + 3));
    return weight.find_first_not_of("0.") != std::string::npos;
  }
  return false;
}

}  // namespace

EncodedFile staticEncodedFile(const std::string& file, std::string_view acceptEncoding) {
  struct Coding {
    std::string_view name, suffix;
  };
  static constexpr Coding kCodings[] = {{"br", ".br"}, {"gzip", ".gz"}};
  struct stat original {};
  // The original's time is needed for the comparison below; without it no copy can be judged
  // fresh.
  if (::stat(file.c_str(), &original) != 0) return {};
  for (const Coding& c : kCodings) {
    if (!accepts(acceptEncoding, c.name)) continue;
    std::string sibling = file + std::string(c.suffix);
    struct stat st {};
    // lstat: a copy is a plain file the build wrote, never a link out of the root.
    if (::lstat(sibling.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // Seconds first, then nanoseconds. Equal times count as fresh. A stale copy only ends this
    // coding's turn, so an old .br can still give way to a good .gz.
    if (st.st_mtim.tv_sec < original.st_mtim.tv_sec ||
        (st.st_mtim.tv_sec == original.st_mtim.tv_sec &&
         st.st_mtim.tv_nsec < original.st_mtim.tv_nsec)) {
      continue;
    }
    // The encoding view points at a string literal, so it outlives the call.
    return {std::move(sibling), c.name};
  }
  return {};
}

std::string_view staticContentType(std::string_view path) {
  struct Type {
    std::string_view suffix, type;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".wasm", "application/wasm"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".webmanifest", "application/manifest+json"},
      {".txt", "text/plain; charset=utf-8"},
      {".mp3", "audio/mpeg"},
      {".ogg", "audio/ogg"},
      {".wav", "audio/wav"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".woff2", "font/woff2"},
  };
  for (const Type& t : kTypes) {
    // The length test keeps the start position from wrapping below zero on short names. The match
    // is case-sensitive, and an unlisted suffix gets the generic binary type.
    if (path.size() >= t.suffix.size() &&
        path.compare(path.size() - t.suffix.size(), t.suffix.size(), t.suffix) == 0) {
      return t.type;
    }
  }
  return "application/octet-stream";
}

std::string staticFilePath(const std::string& root, std::string_view target) {
  if (root.empty() || target.empty() || target[0] != '/') return {};
  // The query is cut before decoding, so an encoded "%3F" stays part of the file name.
  const std::string_view path = target.substr(0, target.find_first_of("?#"));
  std::string decoded;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      decoded.push_back(path[i]);
      continue;
    }
    // An escape needs two more characters: "%4" at the end refuses the whole target. "%41" gives 4
    // * 16 + 1 = 65, the letter A.
    if (i + 2 >= path.size()) return {};
    const int hi = hexDigit(path[i + 1]), lo = hexDigit(path[i + 2]);
    if (hi < 0 || lo < 0) return {};
    decoded.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  std::filesystem::path relative;
  // Splitting happens after decoding, so "%2e%2e" and "%2F" are judged as the dots and slash they
  // stand for. Empty segments are dropped, and a segment holds no slash, so no append can replace
  // the path with an absolute one.
  std::size_t at = 1;
  while (at <= decoded.size()) {
    const std::size_t end = std::min(decoded.find('/', at), decoded.size());
    const std::string_view segment = std::string_view(decoded).substr(at, end - at);
    // No way up, no hidden files, nothing a file system reads otherwise.
    if (!segment.empty()) {
      if (segment[0] == '.' || segment.find('\0') != std::string_view::npos ||
          segment.find('\\') != std::string_view::npos) {
        return {};
      }
      relative /= std::string(segment);
    }
    at = end + 1;
  }
  // The leading slash is always in `decoded`, so back() has a character. "/" becomes index.html,
  // and "/a/" becomes a/index.html.
  if (decoded.back() == '/') relative /= "index.html";
  std::error_code ec;
  // Symbolic links are followed and then held to the root like any other path.
  const std::filesystem::path file =
      std::filesystem::canonical(std::filesystem::path(root) / relative, ec);
  if (ec || !std::filesystem::is_regular_file(file, ec) || ec) return {};
  const std::string text = file.string();
  // The character after the prefix must be a slash; otherwise root /srv/web would also admit
  // /srv/web2/a.
  if (text.size() <= root.size() || text.compare(0, root.size(), root) != 0 ||
      text[root.size()] != '/') {
    return {};
  }
  return text;
}

}  // namespace coin
