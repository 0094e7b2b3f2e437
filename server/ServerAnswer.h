#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

// Reading the coin server's answers. An answer is JSON only when it is no larger than the HTTP
// client's cap, holds no NUL byte, is valid UTF-8 and parses; nesting of any depth is parsed
// without recursion.
namespace ServerAnswer {

// The largest body taken as JSON: the HTTP client's response cap.
std::size_t maxBodyBytes();

// False when `body` is not JSON.
bool parse(std::string_view body, rapidjson::Document& doc);

// The member `key`, or when the answer lacks it `fallbackKey`; null when neither is there (or
// `root` is not an object).
const rapidjson::Value* member(const rapidjson::Value& root, const char* key,
                               const char* fallbackKey = nullptr);
// The member's text when it is a text.
std::optional<std::string> text(const rapidjson::Value& root, const char* key,
                                const char* fallbackKey = nullptr);
// An integer member's value, or a text member's leading decimal number; 0 for anything else.
int integer(const rapidjson::Value& root, const char* key, const char* fallbackKey = nullptr);

// The server parameters of a confirm answer: texts as they are, numbers as text ("%d" for
// integers, "%.3f" otherwise), other kinds skipped; a text "value" is the balance record, kept
// apart. A root that is not an object gives nothing.
struct Parameters {
  std::map<std::string, std::string> params;
  std::optional<std::string> value;
};
Parameters parameters(const rapidjson::Value& root);

// What the purchase flow reads from begin_iap and result_iap answers.
struct BeginAnswer {
  int resultCode = 0;
  std::string dialog;
  std::string seqId;
  std::string productId;
};
BeginAnswer readBegin(const rapidjson::Value& root);

struct ResultAnswer {
  int resultCode = 0;
  std::string dialog;
  std::optional<std::string> receipt;
  std::optional<std::string> signature;
  bool hasValue = false;             // the answer has a member "value"
  std::optional<std::string> value;  // ... and it is a text
};
ResultAnswer readResult(const rapidjson::Value& root);

}  // namespace ServerAnswer
