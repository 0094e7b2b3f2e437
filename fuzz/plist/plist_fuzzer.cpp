// The property-list parser on arbitrary text, and every read the game makes of a value.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/content/Plist.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::silenceLog();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const engine::PlistValue root = engine::parsePlist(text, "fuzz.plist");
  // The one-pass reader of plain lists gives what the XML parser gives, or leaves it to it.
  if (!(root == engine::parsePlistAsXml(text, "fuzz.plist"))) __builtin_trap();

  // Walked without recursion: a deeply nested list must not exhaust the fuzzer's stack.
  std::vector<const engine::PlistValue*> pending{&root};
  while (!pending.empty()) {
    const engine::PlistValue* value = pending.back();
    pending.pop_back();
    switch (value->type()) {
      case engine::PlistValue::Type::String:
        (void)value->asInt();
        (void)value->asFloat();
        (void)value->asDouble();
        (void)value->asArray();
        break;
      case engine::PlistValue::Type::Array:
        for (const engine::PlistValue& item : value->asArray()) pending.push_back(&item);
        (void)value->find("key");
        break;
      case engine::PlistValue::Type::Dict:
        for (const auto& [key, item] : value->asDict()) {
          if (value->find(key) != &item) __builtin_trap();
          pending.push_back(&item);
        }
        (void)value->asString();
        (void)value->asInt();
        break;
    }
  }
  return 0;
}
