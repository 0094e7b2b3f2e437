// The purchase under way, kept in the settings from the shop's choice to the server's answer (its
// name titles the alerts, its sequence id goes with the store's report): the Base64 of its JSON
// under a hashed key.

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/base/Log.h"
#include "engine/storage/UserSettings.h"
#include "server/Base64.h"
#include "server/VcManager.h"
#include "server/VcManagerDetail.h"

namespace {

using vc_detail::bridge;

constexpr const char* kTag = "VcManager";
constexpr const char* kInProgressName = "inprogress_item";

}  // namespace

// The key is the SHA-1 text of a fixed name, so saving and reading reach the same settings entry.
// Changing kInProgressName would orphan a record that is already stored.
std::string VcManager::inProgressKey() const {
  std::string key;
  bridge().createSHA1String(kInProgressName, key);
  return key;
}

// Name and text are both copied into the document's allocator, so the caller's buffers may go away
// before the document is written. A null text becomes an empty string.
void VcManager::AddStringMember(rapidjson::Document& document, const char* name, const char* text) {
  auto& a = document.GetAllocator();
  rapidjson::Value key(name, a);
  rapidjson::Value value(text ? text : "", a);
  document.AddMember(key, value, a);
}

void VcManager::SaveCurrentPurchase(const AppBase::IapPayload& record) {
  rapidjson::Document doc;
  doc.SetObject();
  auto& a = doc.GetAllocator();
  doc.AddMember("Type", record.Type, a);
  doc.AddMember("Result", record.Result, a);
  // These names are the stored format: GetCurrentPurchase looks up the same spellings, so a field
  // added or renamed here must change there too.
  const std::pair<const char*, const std::string*> texts[] = {
      {"ProductId", &record.ProductId}, {"SeqId", &record.SeqId},
      {"Verifire", &record.Verifire},   {"Date", &record.Date},
      {"Receipt", &record.Receipt},     {"TransId", &record.TransId},
      {"Price", &record.Price},         {"PriceVal", &record.PriceVal},
      {"Currency", &record.Currency},   {"Name", &record.Name},
      {"Error", &record.Error}};
  for (const auto& [name, field] : texts) {
    // With its length: a text may hold a NUL.
    rapidjson::Value value(field->data(), static_cast<rapidjson::SizeType>(field->size()), a);
    // StringRef keeps the pointer without copying, which works because the names are literals. The
    // value was copied into the allocator above.
    doc.AddMember(rapidjson::StringRef(name), value, a);
  }
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  doc.Accept(writer);
  const auto encoded =
      Base64::EncodeToBase64(reinterpret_cast<const unsigned char*>(buffer.GetString()),
                             static_cast<int>(buffer.GetSize()));
  // Returning here leaves the previously saved record in place.
  if (!encoded) {
    engine::log(engine::LogLevel::Error, kTag, "the purchase under way could not be saved");
    return;
  }
  auto& settings = engine::userSettings();
  settings.setString(inProgressKey(), encoded.get());
  if (!settings.flush()) {
    engine::log(engine::LogLevel::Error, kTag,
                "the purchase under way could not be written; it is written at the next save");
  }
}

// Gives null when the saved text does not decode or is not a JSON object. Otherwise the caller
// owns a fresh record, in which a missing field keeps the payload's default.
std::unique_ptr<AppBase::IapPayload> VcManager::GetCurrentPurchase() {
  const std::string saved = engine::userSettings().getString(inProgressKey());
  int length = 0;
  const auto decoded = Base64::DecodeFromBase64(saved.c_str(), &length);
  if (!decoded) return nullptr;
  // The parse is bounded by the decoded length, not by a terminating NUL, and the iterative flag
  // keeps nesting depth off the call stack.
  rapidjson::Document doc;
  // Our own record: read back as written, so that a host's odd text does not lose it.
  doc.Parse<rapidjson::kParseIterativeFlag>(reinterpret_cast<const char*>(decoded.get()),
                                            static_cast<std::size_t>(length));
  if (doc.HasParseError() || !doc.IsObject()) return nullptr;
  auto record = std::make_unique<AppBase::IapPayload>();
  const rapidjson::Value& root = doc;
  // A member that is missing or is not an int leaves the field untouched, so one bad value does
  // not lose the rest of the record.
  auto integer = [&](const char* name, int& field) {
    const auto it = root.FindMember(name);
    if (it != root.MemberEnd() && it->value.IsInt()) field = it->value.GetInt();
  };
  auto text = [&](const char* name, std::string& field) {
    const auto it = root.FindMember(name);
    if (it != root.MemberEnd() && it->value.IsString()) {
      // Assigned with its length, so that a NUL inside the text survives the round trip.
      field.assign(it->value.GetString(), it->value.GetStringLength());
    }
  };
  integer("Type", record->Type);
  integer("Result", record->Result);
  text("ProductId", record->ProductId);
  text("Name", record->Name);
  text("Price", record->Price);
  text("PriceVal", record->PriceVal);
  text("Currency", record->Currency);
  text("SeqId", record->SeqId);
  text("TransId", record->TransId);
  text("Date", record->Date);
  text("Receipt", record->Receipt);
  text("Verifire", record->Verifire);
  text("Error", record->Error);
  return record;
}
