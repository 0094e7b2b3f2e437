/*
 * Turns the server's JSON answers into plain structs and strings. A body goes through parse first;
 * readBegin and readResult then look members up by name, with text and integer adding the type
 * checks, while parameters walks the whole object. Missing or mistyped members come out as
 * defaults, not errors, so callers judge the values themselves.
 */
#include "server/ServerAnswer.h"

#include <cstdio>
#include <vector>

#include "bridge/IapPayload.h"
#include "engine/net/HttpClient.h"

namespace ServerAnswer {

std::size_t maxBodyBytes() {
  return engine::HttpClient::kDefaultMaxResponseBytes;
}

bool parse(std::string_view body, rapidjson::Document& doc) {
  // RapidJSON reads a NUL as the end of the text, so "{}\0..." would pass as "{}".
  if (body.size() > maxBodyBytes() || body.find('\0') != std::string_view::npos) return false;
  // The size is passed along, so the view needs no terminating NUL.
  doc.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(body.data(),
                                                                                    body.size());
  return !doc.HasParseError();
}

// The pointer leads into root's own document and lasts no longer than it. A present key wins
// whatever its type: with {"a": null, "b": 5}, asking for a with fallback b gives the null.
const rapidjson::Value* member(const rapidjson::Value& root, const char* key,
                               const char* fallbackKey) {
  if (!root.IsObject()) return nullptr;
  for (const char* name : {key, fallbackKey}) {
    if (!name) continue;
    const auto it = root.FindMember(name);
    if (it != root.MemberEnd()) return &it->value;
  }
  return nullptr;
}

std::optional<std::string> text(const rapidjson::Value& root, const char* key,
                                const char* fallbackKey) {
  const rapidjson::Value* v = member(root, key, fallbackKey);
  if (!v || !v->IsString()) return std::nullopt;
  return std::string(v->GetString(), v->GetStringLength());
}

int integer(const rapidjson::Value& root, const char* key, const char* fallbackKey) {
  const rapidjson::Value* v = member(root, key, fallbackKey);
  if (!v) return 0;
  // Numbers outside int's range or written with a fraction fail IsInt and end as 0.
  if (v->IsInt()) return v->GetInt();
  if (v->IsString()) return AppBase::parseLeadingInt(v->GetString());
  return 0;
}

namespace {

std::string numberText(const rapidjson::Value& v) {
  char small[32];
  if (v.IsInt64()) {
    std::snprintf(small, sizeof small, "%lld", static_cast<long long>(v.GetInt64()));
    return small;
  }
  // Reached by integers above the signed 64-bit maximum.
  if (v.IsUint64()) {
    std::snprintf(small, sizeof small, "%llu", static_cast<unsigned long long>(v.GetUint64()));
    return small;
  }
  const double d = v.GetDouble();
  // A first pass measures the text, since a double near 1e308 prints over 300 digits.
  const int size = std::snprintf(nullptr, 0, "%.3f", d);
  std::vector<char> text(static_cast<std::size_t>(size > 0 ? size : 0) + 1);
  std::snprintf(text.data(), text.size(), "%.3f", d);
  return text.data();
}

}  // namespace

Parameters parameters(const rapidjson::Value& root) {
  Parameters out;
  if (!root.IsObject()) return out;
  for (const auto& m : root.GetObject()) {
    std::string name(m.name.GetString(), m.name.GetStringLength());
    if (m.value.IsString()) {
      std::string value(m.value.GetString(), m.value.GetStringLength());
      // A numeric "value" stays among the params; of repeated params the last one counts.
      if (name == "value") {
        out.value = std::move(value);
      } else {
        out.params[std::move(name)] = std::move(value);
      }
    } else if (m.value.IsNumber()) {
      out.params[std::move(name)] = numberText(m.value);
    }
  }
  return out;
}

BeginAnswer readBegin(const rapidjson::Value& root) {
  BeginAnswer a;
  a.resultCode = integer(root, "result-code", "result_code");
  a.dialog = text(root, "dialog-msg", "dialog_msg").value_or("");
  a.seqId = text(root, "seq-id", "seq_id").value_or("");
  a.productId = text(root, "product-id", "product_id").value_or("");
  return a;
}

ResultAnswer readResult(const rapidjson::Value& root) {
  ResultAnswer a;
  a.resultCode = integer(root, "result-code", "result_code");
  a.dialog = text(root, "dialog-msg", "dialog_msg").value_or("");
  a.receipt = text(root, "receipt");
  a.signature = text(root, "signeture");
  // Presence is kept apart from the text because the restore count in VcManager goes by presence
  // alone.
  a.hasValue = member(root, "value") != nullptr;
  a.value = text(root, "value");
  return a;
}

}  // namespace ServerAnswer
