#include "engine/storage/SettingsSalvage.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

// SQLite's own recovery is not in the system library, so the surviving pages are read here
// with the file format's rules: every page of an index B-tree (our WITHOUT ROWID table is the
// only one) holds whole rows, so rows survive even when the pages above them are lost.

namespace engine {
namespace {

// Larger files are not ours to rescue in memory; settings files are a few hundred kilobytes.
constexpr std::size_t kSalvageByteLimit = 64u << 20;

std::string readPrefix(const std::filesystem::path& p, std::size_t limit) {
  std::ifstream in(p, std::ios::binary);
  std::string out;
  if (!in) return out;
  // Sized by the file, not the limit: zeroing the limit's 64 MiB costs more than the reading.
  std::error_code ec;
  const auto size = std::filesystem::file_size(p, ec);
  out.resize(ec ? limit : static_cast<std::size_t>(std::min<std::uintmax_t>(size, limit)));
  // Never more than the buffer holds: the file may have grown since its size was taken.
  in.read(out.data(), static_cast<std::streamsize>(out.size()));
  out.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return out;
}

std::uint32_t be16(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 8 | p[1];
}
std::uint32_t be32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// SQLite's variable-length integer; false when it runs past `end`.
bool readVarint(const unsigned char*& p, const unsigned char* end, std::uint64_t& out) {
  out = 0;
  for (int i = 0; i < 9; ++i) {
    if (p >= end) return false;
    const unsigned char byte = *p++;
    if (i == 8) {
      out = out << 8 | byte;
      return true;
    }
    out = out << 7 | (byte & 0x7f);
    if ((byte & 0x80) == 0) return true;
  }
  return true;
}

// The pages as SQLite would see them: the file, with the committed frames of its WAL on top.
class PageImage {
 public:
  bool load(const std::filesystem::path& file, std::int32_t applicationId) {
    main_ = readPrefix(file, kSalvageByteLimit);
    if (main_.size() < 100 || main_.compare(0, 16, std::string("SQLite format 3\0", 16)) != 0) {
      return false;
    }
    const auto* header = bytes(main_);
    pageSize_ = be16(header + 16);
    if (pageSize_ == 1) pageSize_ = 65536;
    if (pageSize_ < 512 || pageSize_ > 65536 || (pageSize_ & (pageSize_ - 1)) != 0) return false;
    usable_ = pageSize_ - header[20];
    if (usable_ < 480) return false;
    if (static_cast<std::int32_t>(be32(header + 68)) != applicationId) return false;
    if (be32(header + 56) > 1) return false;  // rows are read as UTF-8 text
    loadWal(withWal(file));
    return true;
  }

  std::uint32_t usable() const { return usable_; }
  std::uint32_t pageCount() const {
    std::uint32_t n = static_cast<std::uint32_t>(main_.size() / pageSize_);
    if (!wal_.empty()) n = std::max(n, wal_.rbegin()->first);
    return n;
  }
  const unsigned char* page(std::uint32_t n) const {
    if (n == 0) return nullptr;
    if (auto it = wal_.find(n); it != wal_.end()) return bytes(it->second);
    const std::size_t at = static_cast<std::size_t>(n - 1) * pageSize_;
    return at + pageSize_ <= main_.size() ? bytes(main_) + at : nullptr;
  }

 private:
  static const unsigned char* bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
  }
  static std::filesystem::path withWal(std::filesystem::path p) {
    p += "-wal";
    return p;
  }

  void loadWal(const std::filesystem::path& walFile) {
    const std::string wal = readPrefix(walFile, kSalvageByteLimit);
    if (wal.size() < 32) return;
    const auto* h = bytes(wal);
    const std::uint32_t magic = be32(h);
    if ((magic & 0xfffffffe) != 0x377f0682 || be32(h + 8) != pageSize_) return;
    const std::size_t frame = 24 + static_cast<std::size_t>(pageSize_);
    std::map<std::uint32_t, std::string> uncommitted;
    for (std::size_t at = 32; at + frame <= wal.size(); at += frame) {
      const auto* f = h + at;
      // A frame of an earlier generation of the journal ends the current one.
      if (std::memcmp(f + 8, h + 16, 8) != 0 || be32(f) == 0) break;
      if (be32(f) > kSalvageByteLimit / pageSize_) continue;  // beyond any page we would read
      uncommitted[be32(f)] = wal.substr(at + 24, pageSize_);
      if (be32(f + 4) != 0) {  // a commit frame
        for (auto& [n, content] : uncommitted) wal_[n] = std::move(content);
        uncommitted.clear();
      }
    }
  }

  std::string main_;
  std::map<std::uint32_t, std::string> wal_;
  std::uint32_t pageSize_ = 0;
  std::uint32_t usable_ = 0;
};

// One row of our table from a record's bytes; false unless it is exactly (text key, value).
bool decodeRow(const std::string& record, std::string& key, std::optional<SalvagedValue>& value) {
  const auto* begin = reinterpret_cast<const unsigned char*>(record.data());
  const auto* end = begin + record.size();
  const unsigned char* p = begin;
  std::uint64_t headerSize = 0;
  if (!readVarint(p, end, headerSize) || headerSize > record.size()) return false;
  const unsigned char* headerEnd = begin + headerSize;
  std::uint64_t types[2] = {};
  for (auto& type : types) {
    if (p >= headerEnd || !readVarint(p, headerEnd, type)) return false;
  }
  if (p != headerEnd) return false;
  auto sizeOf = [](std::uint64_t type) -> std::uint64_t {
    static constexpr std::uint64_t kIntSizes[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
    if (type < 10) return kIntSizes[type];
    return type >= 12 ? (type - 12) / 2 : std::numeric_limits<std::uint64_t>::max();
  };
  const std::uint64_t keySize = sizeOf(types[0]);
  const std::uint64_t valueSize = sizeOf(types[1]);
  if (types[0] < 13 || types[0] % 2 == 0 || keySize > record.size() || valueSize > record.size() ||
      headerSize + keySize + valueSize != record.size()) {
    return false;
  }
  const unsigned char* body = headerEnd;
  key.assign(reinterpret_cast<const char*>(body), static_cast<std::size_t>(keySize));
  body += keySize;
  const std::uint64_t type = types[1];
  if (type == 0) {
    value.reset();
  } else if (type <= 6) {
    std::uint64_t bits = (body[0] & 0x80) != 0 ? ~std::uint64_t{0} : 0;  // sign extension
    for (std::uint64_t i = 0; i < valueSize; ++i) bits = bits << 8 | body[i];
    value = static_cast<std::int64_t>(bits);
  } else if (type == 7) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | body[i];
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    value = d;
  } else if (type == 8 || type == 9) {
    value = static_cast<std::int64_t>(type - 8);
  } else if (type >= 12) {
    value = std::string(reinterpret_cast<const char*>(body), static_cast<std::size_t>(valueSize));
  } else {
    return false;
  }
  return true;
}

// Every row on the image's index pages, in page order; a key seen twice keeps its first value.
template <typename Sink>
void readIndexPages(const PageImage& image, Sink&& sink) {
  const std::uint32_t usable = image.usable();
  const std::uint32_t maxLocal = (usable - 12) * 64 / 255 - 23;
  const std::uint32_t minLocal = (usable - 12) * 32 / 255 - 23;
  const std::uint32_t pages = image.pageCount();
  for (std::uint32_t n = 1; n <= pages; ++n) {
    const unsigned char* page = image.page(n);
    if (page == nullptr) continue;
    const std::uint32_t at = n == 1 ? 100 : 0;
    const unsigned char flag = page[at];
    if (flag != 0x02 && flag != 0x0a) continue;  // not a page of an index B-tree
    const bool interior = flag == 0x02;
    const std::uint32_t cells = be16(page + at + 3);
    const std::uint32_t pointers = at + (interior ? 12 : 8);
    if (pointers + 2 * cells > usable) continue;
    for (std::uint32_t c = 0; c < cells; ++c) {
      const std::uint32_t offset = be16(page + pointers + 2 * c);
      const std::uint32_t start = offset + (interior ? 4 : 0);  // past the child's number
      if (offset < pointers + 2 * cells || start >= usable) continue;
      const unsigned char* p = page + start;
      const unsigned char* end = page + usable;
      std::uint64_t size = 0;
      if (p >= end || !readVarint(p, end, size) || size > kSalvageByteLimit) continue;
      std::uint64_t local = size;
      if (size > maxLocal) {
        const std::uint64_t k = minLocal + (size - minLocal) % (usable - 4);
        local = k <= maxLocal ? k : minLocal;
      }
      if (local > static_cast<std::uint64_t>(end - p) ||
          (local < size && local + 4 > static_cast<std::uint64_t>(end - p))) {
        continue;
      }
      std::string record(reinterpret_cast<const char*>(p), static_cast<std::size_t>(local));
      // The rest of a long row lives on a chain of overflow pages.
      std::uint32_t next = local < size ? be32(p + local) : 0;
      for (std::uint32_t hops = 0; record.size() < size && hops <= pages; ++hops) {
        const unsigned char* overflow = image.page(next);
        if (overflow == nullptr) break;
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(size - record.size(), usable - 4));
        record.append(reinterpret_cast<const char*>(overflow + 4), take);
        next = be32(overflow);
      }
      if (record.size() != size) continue;
      std::string key;
      std::optional<SalvagedValue> value;
      if (decodeRow(record, key, value) && value) sink(std::move(key), std::move(*value));
    }
  }
}

}  // namespace

std::size_t salvageSettingsRows(const std::filesystem::path& file, std::int32_t applicationId,
                                const std::function<void(std::string, SalvagedValue)>& sink) {
  PageImage image;
  if (!image.load(file, applicationId)) return 0;
  std::size_t rows = 0;
  readIndexPages(image, [&](std::string key, SalvagedValue value) {
    ++rows;
    sink(std::move(key), std::move(value));
  });
  return rows;
}

}  // namespace engine
