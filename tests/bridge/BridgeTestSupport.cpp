/*
 * Turns one recorded host call into a single line of text, so that tests can compare whole calls
 * as strings; each argument is printed by the type its variant holds, and texts are quoted without
 * escaping.
 */
#include "tests/bridge/BridgeTestSupport.h"

#include <sstream>

namespace bridge_tests {

std::string describe(const AppBase::ScriptedHost::Call& call) {
  std::ostringstream out;
  out << call.method << "(";
  for (std::size_t i = 0; i < call.args.size(); ++i) {
    if (i) out << ", ";
    const auto& arg = call.args[i];
    if (std::holds_alternative<std::monostate>(arg)) {
      out << "null";
    } else if (const auto* text = std::get_if<std::string>(&arg)) {
      out << '"' << *text << '"';
    } else if (const auto* number = std::get_if<int>(&arg)) {
      out << *number;
    } else if (const auto* flag = std::get_if<bool>(&arg)) {
      out << (*flag ? "true" : "false");
    } else if (const auto* list = std::get_if<std::vector<std::string>>(&arg)) {
      out << "[";
      for (std::size_t k = 0; k < list->size(); ++k)
        out << (k ? ", " : "") << '"' << (*list)[k] << '"';
      out << "]";
    } else if (const auto* map = std::get_if<AppBase::Host::StringMap>(&arg)) {
      // Pairs print in the map's iteration order, so an expected line lists keys in that order and
      // not as the caller wrote them.
      out << "{";
      bool first = true;
      for (const auto& [key, value] : *map) {
        out << (first ? "" : ", ") << key << ": \"" << value << '"';
        first = false;
      }
      out << "}";
    }
  }
  out << ")";
  return out.str();
}

}  // namespace bridge_tests
