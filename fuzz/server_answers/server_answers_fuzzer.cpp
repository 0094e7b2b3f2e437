// Any body is either refused as not JSON or read into the fields the purchase flow and the
// parameter query use, without crashing, however deep, long or ill-formed it is.
#include <rapidjson/document.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "server/ServerAnswer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  rapidjson::Document doc;
  if (!ServerAnswer::parse(body, doc)) return 0;
  const ServerAnswer::Parameters parameters = ServerAnswer::parameters(doc);
  // A text "value" is the balance record, never a parameter; only a number "value" is one.
  if (parameters.value && parameters.params.count("value") && doc.IsObject()) {
    bool numberValue = false;
    for (const auto& m : doc.GetObject()) {
      numberValue = numberValue ||
                    (std::string_view(m.name.GetString(), m.name.GetStringLength()) == "value" &&
                     m.value.IsNumber());
    }
    if (!numberValue) std::abort();
  }
  const ServerAnswer::BeginAnswer begin = ServerAnswer::readBegin(doc);
  const ServerAnswer::ResultAnswer result = ServerAnswer::readResult(doc);
  if (result.value && !result.hasValue) std::abort();
  (void)begin;
  return 0;
}
