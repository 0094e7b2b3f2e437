#include "coin-server/CoinService.h"

#include <openssl/rand.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "coin-server/Multipart.h"
#include "protocol/Protocol.h"

namespace coin {

namespace {

// The ledger kind of a video; earlier versions wrote the second kind for one they counted
// against the bonus end's gate.
constexpr const char* kMovieButtonKind = "movie";
constexpr const char* kMovieBonusKind = "movie-bonus";
// The wall's own offers are paid once each, under a kind of their own; other items of a live
// wall share one.
constexpr const char* kOfferWallKind = "offerwall";

// The videos a check reads: two of the bonus gate's spacings, so that the gate a video two
// back went through is settled by the videos around it. Older videos no longer bind.
constexpr std::int64_t kMovieHistorySeconds = 2 * protocol::kMovieBonusGateSeconds;

// Whether a video ending at `now` is one the game could have offered after the videos ending
// at `earlier` (oldest first): some assignment of each video to the gate that let it through
// keeps each gate's spacing, less `slack` for the time between a video's start and its end.
bool videoAdmitted(const std::vector<std::int64_t>& earlier, std::int64_t now, std::int64_t slack) {
  const std::int64_t buttonGap = protocol::kMovieButtonGateSeconds - slack;  // at least
  const std::int64_t bonusGap = protocol::kMovieBonusGateSeconds - slack;    // more than
  constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min() / 2;
  // The last video of each gate under one assignment. Of the assignments whose last video
  // went through a given gate, the one whose other gate's last video is earliest admits
  // everything the others do: two states cover them all.
  struct Last {
    std::int64_t button;
    std::int64_t bonus;
  };
  std::vector<Last> states = {{kNever, kNever}};
  auto step = [&](std::int64_t t) {
    std::optional<Last> viaButton;
    std::optional<Last> viaBonus;
    for (const Last& s : states) {
      if (t - s.button >= buttonGap && (!viaButton || s.bonus < viaButton->bonus)) {
        viaButton = Last{t, s.bonus};
      }
      if (t - s.bonus > bonusGap && (!viaBonus || s.button < viaBonus->button)) {
        viaBonus = Last{s.button, t};
      }
    }
    states.clear();
    if (viaButton) states.push_back(*viaButton);
    if (viaBonus) states.push_back(*viaBonus);
    return !states.empty();
  };
  for (const std::int64_t t : earlier) {
    // A row paid under a longer "movie_longest_seconds" than today's: it binds through
    // whichever gate, from here on.
    if (!step(t)) states = {{t, kNever}, {kNever, t}};
  }
  return step(now);
}

std::string offerKind(std::string_view item) {
  return "offer:" + std::string(item);
}

// Every kind the wall's daily cap counts: a live wall's items and the wall's own offers.
const std::vector<std::string>& wallKinds() {
  static const std::vector<std::string> kinds = [] {
    std::vector<std::string> k = {kOfferWallKind};
    for (const protocol::OfferWallItem& offer : protocol::kOfferWallItems) {
      k.push_back(offerKind(offer.item));
    }
    return k;
  }();
  return kinds;
}

// Builds one flat JSON object by chained calls. The constructor opens the object and done() closes
// it, so done() comes last and is called once.
class Json {
 public:
  Json() : writer_(buffer_) { writer_.StartObject(); }
  Json& text(const std::string& name, const std::string& value) {
    // Lengths are passed explicitly, so a value with an embedded NUL is written whole and escaped
    // instead of being cut short.
    writer_.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
    writer_.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    return *this;
  }
  Json& number(const std::string& name, std::int64_t value) {
    writer_.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
    writer_.Int64(value);
    return *this;
  }
  std::string done() {
    writer_.EndObject();
    return {buffer_.GetString(), buffer_.GetSize()};
  }

 private:
  // Must stay declared before writer_, which is constructed on a reference to it.
  rapidjson::StringBuffer buffer_;
  rapidjson::Writer<rapidjson::StringBuffer> writer_;
};

ServiceReply reply(int status, std::string body, std::string outcome) {
  ServiceReply r;
  r.status = status;
  r.body = std::move(body);
  r.outcome = std::move(outcome);
  return r;
}

// Refused before anything was looked at: the client takes its connection-failure path.
ServiceReply refusal(int status, const std::string& outcome) {
  return reply(status, Json().number("result-code", -1).done(), outcome);
}

ServiceReply storageFailure() {
  return refusal(503, "storage-failed");
}

// "%d" text of an amount, nothing else.
std::optional<std::int64_t> canonicalAmount(const std::string& text) {
  // Ten characters at most keep the value far inside 64 bits, so stoll() below cannot overflow.
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::size_t at = text[0] == '-' ? 1 : 0;
  if (at == text.size()) return std::nullopt;
  // One spelling per number: "0" and "-50" pass, while "-0", "007" and "-05" are refused. A "+5"
  // fails the digit loop.
  if (text[at] == '0' && (text.size() > at + 1 || at == 1)) return std::nullopt;
  for (std::size_t i = at; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  return std::stoll(text);
}

// Null means the field is absent, which differs from present but empty. The pointer refers into
// the form and is valid only as long as the form is.
const std::string* field(const std::map<std::string, std::string>& form, const char* name) {
  const auto it = form.find(name);
  return it == form.end() ? nullptr : &it->second;
}

// Identifies one request by device, time text, event and amount. Each part is prefixed with its
// length so that different splits cannot join to the same text: "ab","c" gives "2:ab1:c", but
// "a","bc" gives "1:a2:bc".
std::string replayKey(const std::string& did, const std::string& tStr, const std::string& event,
                      const std::string& amount) {
  std::string joined;
  for (const std::string* part : {&did, &tStr, &event, &amount}) {
    joined.append(std::to_string(part->size())).append(":").append(*part);
  }
  return protocol::sha1Hex(joined);
}

// Yields two lowercase digits per random byte, so the result is twice as long as the argument.
// Throws StoreError when the generator fails, which handle() turns into the storage-failed reply
// when a handler is running.
std::string randomHex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1) {
    throw StoreError("no random bytes");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : raw) {
    const auto b = static_cast<unsigned char>(c);
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

// A plan whose answer is known without the database.
ServicePlan answered(ServiceReply r) {
  return {{}, [r = std::move(r)](bool) { return r; }};
}

}  // namespace

CoinService::CoinService(Config config, ClockCheck clock, std::shared_ptr<Store> store)
    : config_(std::move(config)), clock_(clock), store_(std::move(store)) {
  // Derived once here and sent in each confirm() reply. They read config_, because the config
  // argument has already been moved from.
  pkey_ = protocol::storeKeyParameter(config_.storePublicKeyPem);
  phash_ = protocol::storeKeyHash(config_.storePublicKeyPem);
}

// The first 12 hex digits of a prefixed hash, so a reply can be matched to a device without
// carrying its id. The prefix keeps it different from a plain SHA-1 of the id.
std::string CoinService::deviceHash(const std::string& deviceId) {
  return protocol::sha1Hex("lumetide-log:" + deviceId).substr(0, 12);
}

std::string CoinService::record(const std::string& echo, std::int64_t balance) {
  // Two random bytes give four hex digits, of which three are used.
  return protocol::composeBalanceRecord(echo, balance, randomHex(2).substr(0, 3));
}

std::string CoinService::newSequenceId() {
  return randomHex(16);
}

ServiceReply CoinService::handle(const ServiceRequest& request, std::int64_t now) {
  ServicePlan p = plan(request, now);
  return p.answer(p.work ? store_->run(p.work) : false);
}

ServicePlan CoinService::plan(const ServiceRequest& request, std::int64_t now) {
  using Handler = ServicePlan (CoinService::*)(const CheckedPtr&, std::int64_t);
  Handler handler = nullptr;
  if (request.path == protocol::kConfirmPath) handler = &CoinService::confirm;
  if (request.path == protocol::kQueryPointPath) handler = &CoinService::queryPoint;
  if (request.path == protocol::kBeginIapPath) handler = &CoinService::beginIap;
  if (request.path == protocol::kResultIapPath) handler = &CoinService::resultIap;
  if (!handler) return answered(refusal(404, "no-such-path"));

  auto header = [&](std::string_view name) -> const std::string* {
    const auto it = request.headers.find(std::string(name));
    return it == request.headers.end() ? nullptr : &it->second;
  };
  auto c = std::make_shared<Checked>();
  if (const std::string* did = header("did")) c->did = *did;
  std::string hash = c->did.empty() ? std::string() : deviceHash(c->did);
  ServicePlan p = [&]() -> ServicePlan {
    for (std::string_view name : protocol::kCommonHeaders) {
      if (!header(name)) return answered(refusal(403, "missing-header"));
    }
    c->tStr = *header("t-str");
    if (c->did.empty() || c->tStr.empty()) return answered(refusal(403, "missing-header"));
    if (*header("t-enc") != protocol::encryptDate(c->tStr)) {
      return answered(refusal(403, "bad-t-enc"));
    }
    const auto offset = clock_.offsetOf(c->tStr, now);
    if (!offset) return answered(refusal(403, "clock"));
    c->utcOffset = *offset;
    const auto boundary = multipartBoundary(request.contentType);
    if (!boundary) return answered(refusal(400, "not-a-form"));
    auto form = parseMultipartForm(request.body, *boundary);
    if (!form) return answered(refusal(400, "bad-form"));
    c->form = std::move(*form);
    try {
      return (this->*handler)(c, now);
    } catch (const StoreError&) {
      return answered(storageFailure());
    }
  }();
  // The answer may fail too (no random bytes for its record): a storage failure, as before.
  p.answer = [answer = std::move(p.answer), hash = std::move(hash)](bool stored) {
    ServiceReply r;
    try {
      r = answer(stored);
    } catch (const StoreError&) {
      r = storageFailure();
    }
    r.deviceHash = hash;
    return r;
  };
  return p;
}

ServicePlan CoinService::transact(const CheckedPtr& c, std::int64_t now,
                                  std::function<bool(StoreTx&)> work,
                                  std::function<ServiceReply(bool stored)> answer) const {
  if (!clock_.learnsZones()) return {std::move(work), std::move(answer)};
  auto zoneRefused = std::make_shared<bool>(false);
  return {[c, now, zoneRefused, work = std::move(work)](StoreTx& tx) {
            *zoneRefused = false;
            const auto held = tx.deviceClock(c->did);
            if (held && held->offset != c->utcOffset) {
              // A device changes zones with its traveller or with summer time, not between two
              // requests: it must have been silent for the change, or for an hour when it is
              // larger.
              const std::int64_t change = std::abs(c->utcOffset - held->offset);
              if (now - held->seenAt < std::min<std::int64_t>(change, 3600)) {
                *zoneRefused = true;
                return false;
              }
            }
            // Seen again: written at most once a minute, so that most requests add no write.
            if (!held || held->offset != c->utcOffset || now - held->seenAt >= 60) {
              tx.holdDeviceClock(c->did, {c->utcOffset, now});
            }
            return work(tx);
          },
          [zoneRefused, answer = std::move(answer)](bool stored) {
            ServiceReply r = answer(stored);
            if (*zoneRefused) return refusal(403, "clock-zone");
            return r;
          }};
}

void CoinService::maintain(std::int64_t now) {
  constexpr std::size_t kBatch = 5000;
  constexpr std::int64_t kDay = 86400;
  const std::pair<Expiring, std::int64_t> plan[] = {
      {Expiring::kRequests, now - clock_.replayKeepSeconds()},
      {Expiring::kSequences, now - config_.sequenceKeepDays * kDay},
      // A device silent for a month may come back from anywhere.
      {Expiring::kClocks, now - 30 * kDay},
  };
  for (const auto& [what, before] : plan) {
    // A batch per transaction, so that the requests' commits go on in between.
    for (int round = 0; round < 100000; ++round) {
      std::size_t forgotten = 0;
      if (!store_->run([&, what = what, before = before](StoreTx& tx) {
            forgotten = tx.forgetBefore(what, before, kBatch);
            return true;
          }) ||
          forgotten < kBatch) {
        break;
      }
    }
  }
}

ServicePlan CoinService::confirm(const CheckedPtr& c, std::int64_t now) {
  const std::string* afdi = field(c->form, "afdi");
  const std::string* rValid = field(c->form, "r-valid");
  if (!afdi || !rValid) return answered(refusal(400, "missing-field"));
  if (*rValid != protocol::requestSignature(c->did, *afdi)) {
    return answered(refusal(403, "bad-r-valid"));
  }
  auto balance = std::make_shared<std::int64_t>(0);
  return transact(
      c, now,
      [c, balance](StoreTx& tx) {
        *balance = tx.lockBalance(c->did);
        return true;
      },
      [this, c, rValid, balance](bool stored) {
        if (!stored) return storageFailure();
        Json json;
        for (const auto& [name, p] : config_.parameters) {
          if (p.isText) {
            json.text(name, p.text);
          } else {
            json.number(name, p.number);
          }
        }
        json.text("pkey", pkey_).text("phash", phash_).text("value", record(*rValid, *balance));
        return reply(200, json.done(), "parameters");
      });
}

ServicePlan CoinService::queryPoint(const CheckedPtr& c, std::int64_t now) {
  const std::string* amountText = field(c->form, "amount");
  const std::string* rValid = field(c->form, "r-valid");
  const std::string* eventField = field(c->form, "event");
  if (!amountText || !rValid) return answered(refusal(400, "missing-field"));
  if (*rValid != protocol::requestSignature(c->did, *amountText)) {
    return answered(refusal(403, "bad-r-valid"));
  }
  const auto amount = canonicalAmount(*amountText);
  if (!amount) return answered(refusal(400, "bad-amount"));
  const std::string event = eventField ? *eventField : std::string();

  auto refused = [](int code, const char* outcome) {
    return reply(200, Json().number("result-code", code).text("dialog-msg", "").done(), outcome);
  };
  struct State {
    std::int64_t balance = 0;
    const char* outcome = "applied";
  };
  auto state = std::make_shared<State>();
  auto answer = [this, c, rValid, state, refused](bool stored) {
    if (!stored) return storageFailure();
    const std::string o = state->outcome;
    if (o == "applied" || o == "replay" || o == "offer-done" || o == "balance") {
      return reply(200,
                   Json()
                       .number("result-code", protocol::kPointApplied)
                       .text("value", record(*rValid, state->balance))
                       .done(),
                   state->outcome);
    }
    return refused(o == "insufficient" ? protocol::kPointInsufficient : protocol::kPointRefused,
                   state->outcome);
  };

  if (*amount == 0) {
    state->outcome = "balance";
    return transact(
        c, now,
        [c, state](StoreTx& tx) {
          state->balance = tx.lockBalance(c->did);
          return true;
        },
        std::move(answer));
  }

  const Earning earning = classify(event, *amount);
  if (earning.refusal == protocol::kPointPriceChanged) {
    return answered(refused(earning.refusal, "price-changed"));
  }
  if (earning.kind.empty()) return answered(refused(protocol::kPointRefused, "not-an-earning"));

  const std::string key = replayKey(c->did, c->tStr, event, *amountText);
  return transact(
      c, now,
      [this, c, state, earning, key, event, amount = *amount, now](StoreTx& tx) {
        // A run may be repeated: everything it reports is set afresh.
        const std::string& kind = earning.kind;
        state->outcome = "applied";
        state->balance = tx.lockBalance(c->did);
        if (!tx.claimRequest(key, now)) {
          state->outcome = "replay";
          return false;
        }
        if (kind == kMovieButtonKind) {
          // Rows of earlier versions may carry the bonus gate's kind; new ones do not say
          // which gate let them through, as the request does not tell.
          const std::int64_t since = now - kMovieHistorySeconds;
          auto times = tx.entryTimesSince(c->did, kMovieButtonKind, since);
          const auto bonus = tx.entryTimesSince(c->did, kMovieBonusKind, since);
          times.insert(times.end(), bonus.begin(), bonus.end());
          std::sort(times.begin(), times.end());
          if (!videoAdmitted(times, now, config_.movieLongestSeconds)) {
            state->outcome = "cool-down";
            return false;
          }
        } else if (kind == "review") {
          if (tx.lastEntryTime(c->did, kind)) {
            state->outcome = "review-paid";
            return false;
          }
        } else if (earning.offerWall) {
          if (kind != kOfferWallKind && tx.lastEntryTime(c->did, kind)) {
            // Paid before, its answer lost on the way: the device asks again until it hears
            // the offer is paid, so it hears so, with the balance, and nothing more is paid.
            state->outcome = "offer-done";
            return false;
          }
          const std::int64_t today = tx.sumSince(c->did, wallKinds(), now - 86400);
          if (today + amount > config_.offerWallDailyCap) {
            state->outcome = "daily-cap";
            return false;
          }
        }
        if (state->balance + amount < 0) {
          state->outcome = "insufficient";
          return false;
        }
        if (state->balance + amount > protocol::kMaxBalance) {
          state->outcome = "balance-cap";
          return false;
        }
        tx.addEntry({0, c->did, kind, event, amount, key, now});
        state->balance += amount;
        return true;
      },
      std::move(answer));
}

CoinService::Earning CoinService::classify(const std::string& event, std::int64_t amount) const {
  const std::int64_t bonusPrice = config_.parameterInt(std::string(protocol::kBonusPriceParameter));
  const std::int64_t movieReward =
      config_.parameterInt(std::string(protocol::kMovieRewardParameter));
  Earning e;
  // An earning or the spending of the game whose amount follows a parameter the operator may
  // have changed since the game read it: the game reads the parameters again.
  auto atPrice = [&](std::int64_t price, const char* kind) {
    if (amount == price) {
      e.kind = kind;
    } else {
      e.refusal = protocol::kPointPriceChanged;
    }
    return e;
  };
  if (event == protocol::kMovieEvent && amount > 0) return atPrice(movieReward, kMovieButtonKind);
  if (event == protocol::kSpendEvent && amount < 0) return atPrice(-bonusPrice, "spend");
  if (amount > 0 && event == protocol::reviewEvent(amount)) return atPrice(bonusPrice, "review");
  if (const protocol::OfferWallItem* offer = protocol::findOfferWallItem(event)) {
    if (amount == offer->quantity) e.kind = offerKind(offer->item);
    e.offerWall = true;
    return e;
  }
  if (amount > 0 && config_.offerWallItems.count(event)) {
    e.kind = kOfferWallKind;
    e.offerWall = true;
  }
  return e;
}

ServicePlan CoinService::beginIap(const CheckedPtr& c, std::int64_t now) {
  const std::string* product = field(c->form, "product-id");
  const std::string* rValid = field(c->form, "r-valid");
  if (!product || !rValid) return answered(refusal(400, "missing-field"));
  if (*rValid != protocol::requestSignature(c->did, *product)) {
    return answered(refusal(403, "bad-r-valid"));
  }
  if (!config_.packs.count(*product)) {
    return answered(reply(
        200,
        Json().number("result-code", protocol::kBeginUnknownProduct).text("dialog-msg", "").done(),
        "unknown-product"));
  }
  std::string seqId = newSequenceId();
  return transact(
      c, now,
      [c, product, seqId, now](StoreTx& tx) {
        tx.addSequence(seqId, {c->did, *product}, now);
        return true;
      },
      [c, product, seqId](bool stored) {
        if (!stored) return storageFailure();
        return reply(200,
                     Json()
                         .number("result-code", protocol::kBeginOk)
                         .text("seq-id", seqId)
                         .text("product-id", *product)
                         .text("dialog-msg", "")
                         .done(),
                     "sequence");
      });
}

ServicePlan CoinService::resultIap(const CheckedPtr& c, std::int64_t now) {
  const char* names[] = {"error-code", "type",    "receive-dt", "seq-id",
                         "product-id", "receipt", "ts-id",      "r-valid"};
  for (const char* name : names) {
    if (!field(c->form, name)) return answered(refusal(400, "missing-field"));
  }
  // Pointers into the form `c` holds: they live as long as the plan does.
  const std::string& error = *field(c->form, "error-code");
  const std::string& seqId = *field(c->form, "seq-id");
  const std::string* product = field(c->form, "product-id");
  const std::string* receiptText = field(c->form, "receipt");
  const std::string* transaction = field(c->form, "ts-id");
  const std::string* rValid = field(c->form, "r-valid");

  auto refused = [](int code, const char* outcome) {
    return reply(200, Json().number("result-code", code).text("dialog-msg", "").done(), outcome);
  };
  if (error != protocol::kAbsent) {
    if (*rValid != protocol::kAbsent) return answered(refusal(403, "bad-r-valid"));
    return answered(refused(protocol::kResultStoreFailed, "store-failed"));
  }
  if (!protocol::verifyReceipt(config_.storePublicKeyPem, *receiptText, *rValid)) {
    return answered(refused(protocol::kResultRefused, "bad-signature"));
  }
  const auto receipt = protocol::readReceipt(*receiptText);
  if (!receipt || receipt->device != c->did || receipt->productId != *product ||
      receipt->transactionId != *transaction || (!seqId.empty() && seqId != receipt->seqId)) {
    return answered(refused(protocol::kResultRefused, "receipt-mismatch"));
  }
  const auto pack = config_.packs.find(*product);
  if (pack == config_.packs.end()) {
    return answered(refused(protocol::kResultUnknownProduct, "unknown-product"));
  }

  struct State {
    std::int64_t balance = 0;
    const char* outcome = "credited";
  };
  auto state = std::make_shared<State>();
  return transact(
      c, now,
      [c, state, product, transaction, receiptSeq = receipt->seqId, coins = pack->second,
       now](StoreTx& tx) {
        state->outcome = "credited";
        state->balance = tx.lockBalance(c->did);
        if (const auto known = tx.findPurchase(*transaction)) {
          state->outcome = known->device == c->did ? "already-credited" : "foreign-transaction";
          return false;
        }
        const auto sequence = tx.findSequence(receiptSeq);
        if (!sequence || sequence->device != c->did || sequence->productId != *product) {
          state->outcome = "unknown-sequence";
          return false;
        }
        if (state->balance + coins > protocol::kMaxBalance) {
          state->outcome = "balance-cap";
          return false;
        }
        if (!tx.claimPurchase(*transaction, {c->did, *product, receiptSeq}, now)) {
          state->outcome = "sequence-used";
          return false;
        }
        tx.addEntry({0, c->did, "purchase", *product, coins, *transaction, now});
        state->balance += coins;
        return true;
      },
      [this, c, state, receiptText, rValid, refused](bool stored) {
        if (!stored) return storageFailure();
        const std::string o = state->outcome;
        if (o != "credited" && o != "already-credited") {
          return refused(protocol::kResultRefused, state->outcome);
        }
        return reply(200,
                     Json()
                         .number("result-code", protocol::kResultCredited)
                         .text("receipt", *receiptText)
                         .text("signeture", *rValid)
                         .text("value", record(*rValid, state->balance))
                         .done(),
                     state->outcome);
      });
}

}  // namespace coin
