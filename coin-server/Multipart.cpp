/*
 * Finds the boundary in a multipart content type and cuts a form body at its delimiters into a map
 * from field name to value. One position moves forward through the body: past a delimiter, through
 * the part's header lines to the empty line, then over the value to the next delimiter or the
 * body's end. Values are copied byte for byte, without decoding. An error met on the way gives
 * nullopt, not the fields read so far.
 */
#include "coin-server/Multipart.h"

#include <algorithm>
#include <cctype>

namespace coin {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The value of parameter `name` in a header value such as `form-data; name="amount"`.
std::optional<std::string> headerParameter(std::string_view value, std::string_view name) {
  // Goes from semicolon to semicolon; the text before the first is not a parameter. In `form-data;
  // name="amount"` the semicolon is at 9, `rest` is `name="amount"`, and the text between the
  // quotes is returned.
  std::size_t at = value.find(';');
  while (at != std::string_view::npos) {
    std::string_view rest = trim(value.substr(at + 1));
    const std::size_t eq = rest.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    if (lower(trim(rest.substr(0, eq))) == name) {
      std::string_view v = trim(rest.substr(eq + 1));
      if (!v.empty() && v.front() == '"') {
        const std::size_t close = v.find('"', 1);
        if (close == std::string_view::npos) return std::nullopt;
        return std::string(v.substr(1, close - 1));
      }
      return std::string(v.substr(0, v.find(';')));
    }
    const std::size_t next = rest.find(';');
    if (next == std::string_view::npos) return std::nullopt;
    // `rest` is a view into `value`, so the pointer difference is its offset, including the blanks
    // trim() removed. Adding `next` lands on the following semicolon.
    at = static_cast<std::size_t>(rest.data() - value.data()) + next;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> multipartBoundary(std::string_view contentType) {
  const std::size_t semi = contentType.find(';');
  if (lower(trim(contentType.substr(0, semi))) != "multipart/form-data") return std::nullopt;
  auto boundary = headerParameter(contentType, "boundary");
  // 70 characters is the multipart standard's limit for a boundary.
  if (!boundary || boundary->empty() || boundary->size() > 70) return std::nullopt;
  return boundary;
}

std::optional<std::map<std::string, std::string>> parseMultipartForm(std::string_view body,
                                                                     std::string_view boundary,
                                                                     std::size_t maxParts) {
  const std::string delimiter = "--" + std::string(boundary);
  // The line break before a delimiter belongs to the delimiter, so it does not end up in the
  // value.
  const std::string nextDelimiter = "\r\n" + delimiter;

  // The first delimiter opens the body or follows a preamble's line break.
  std::size_t at;
  if (body.substr(0, delimiter.size()) == delimiter) {
    at = delimiter.size();
  } else {
    const std::size_t found = body.find(nextDelimiter);
    if (found == std::string_view::npos) return std::nullopt;
    at = found + nextDelimiter.size();
  }

  std::map<std::string, std::string> form;
  while (true) {
    // The closing delimiter; what follows it is ignored. `at` is at most the body's size, so
    // substr() gives a short text at the end and does not throw.
    if (body.substr(at, 2) == "--") return form.empty() ? std::nullopt : std::optional(form);
    while (at < body.size() && (body[at] == ' ' || body[at] == '\t')) ++at;
    if (body.substr(at, 2) != "\r\n") return std::nullopt;
    at += 2;

    std::optional<std::string> name;
    while (true) {
      const std::size_t eol = body.find("\r\n", at);
      if (eol == std::string_view::npos) return std::nullopt;
      const std::string_view line = body.substr(at, eol - at);
      at = eol + 2;
      if (line.empty()) break;
      const std::size_t colon = line.find(':');
      if (colon == std::string_view::npos) return std::nullopt;
      if (lower(trim(line.substr(0, colon))) == "content-disposition") {
        const std::string_view value = trim(line.substr(colon + 1));
        if (lower(value.substr(0, value.find(';'))) != "form-data") return std::nullopt;
        name = headerParameter(value, "name");
      }
    }
    // Tested before the value is stored: with `maxParts` 16, the seventeenth part fails the whole
    // form.
    if (!name || name->empty() || form.count(*name) || form.size() >= maxParts) return std::nullopt;

    // An empty value has its delimiter right here, so `end` equals `at` and an empty text is
    // stored.
    const std::size_t end = body.find(nextDelimiter, at);
    if (end == std::string_view::npos) {
      // The game's form: the last value runs to the end of the body.
      form.emplace(std::move(*name), std::string(body.substr(at)));
      return form;
    }
    form.emplace(std::move(*name), std::string(body.substr(at, end - at)));
    at = end + nextDelimiter.size();
  }
}

}  // namespace coin
