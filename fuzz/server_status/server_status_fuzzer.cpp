// Any balance record and echo: the balance changes only for a record that carries exactly the
// expected echo, and then to the record's balance; nothing is read past either text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "protocol/Protocol.h"
#include "server/VcManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find('\n');
  const std::string value(input.substr(0, cut));
  const std::string echo(cut == std::string_view::npos ? std::string_view()
                                                       : input.substr(cut + 1));
  VcManager& vc = *VcManager::sharedInstance();
  const int before = vc.getCurrency();
  const int change = vc.ProcesServerStatus(std::string_view(value), std::string_view(echo));
  if (vc.getCurrency() != before + change) std::abort();
  if (change != 0) {
    const auto record = protocol::splitBalanceRecord(value);
    if (!record || record->echo != echo) std::abort();
  }
  return 0;
}
