/*
 * Builds a complete content pack in memory and writes it to disk for the validator to read. The
 * constructor fills three public maps, `lists`, `files` and `sheetFrames`; a test edits them and
 * then calls `write()`, which turns the Node trees into property-list XML and lays the frames out
 * in one sheet. The media come from byte builders: some give little more than a header, others a
 * picture or sound that really decodes. An edit made after `write()` reaches the disk only when it
 * is called again.
 */
#include "tests/content/ContentFixture.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

#include <zlib.h>

#include "tools/content/ContentValidator.h"

namespace content::testing {
namespace {

// Looks at each input byte once, so the ampersand of an entity it adds is not escaped again. UTF-8
// text passes through whole, as no byte of a multi-byte character equals one of these three signs.
std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

void writeNode(const Node& n, std::string& out) {
  switch (n.kind) {
    case Node::Kind::String:
      out += "<string>" + escape(n.text) + "</string>";
      break;
    case Node::Kind::Integer:
      out += "<integer>" + n.text + "</integer>";
      break;
    case Node::Kind::Real:
      out += "<real>" + n.text + "</real>";
      break;
    case Node::Kind::False:
      out += "<false/>";
      break;
    case Node::Kind::Array:
      out += "<array>";
      for (const auto& i : n.items) writeNode(i, out);
      out += "</array>";
      break;
    case Node::Kind::Dict:
      out += "<dict>";
      for (const auto& [k, v] : n.entries) {
        out += "<key>" + escape(k) + "</key>";
        writeNode(v, out);
      }
      out += "</dict>";
      break;
  }
}

std::string be32(unsigned v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// Most significant byte first, and only the low 16 bits survive: 852 is 3 * 256 + 84 and gives the
// bytes 3 and 84.
std::string be16(unsigned v) {
  return {static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string two(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

// `param` 0 makes an ordinary food. Another value makes a branch food that leads `param` stages
// on: 3 at stage 11 means stage 14. `tap` is the number of eating pictures the food needs.
Node item(long id, long param, long tap) {
  auto n = Node::dict();
  n["Item"] = Node::integer(id);
  n["Param"] = Node::integer(param);
  n["Tap"] = Node::integer(tap);
  return n;
}

std::string lines(int count) {
  std::string s;
  for (int k = 0; k < count; ++k) s += (k ? "\n" : "") + std::string("しずかな夜");
  return s;
}

}  // namespace

std::string toPlistXml(const Node& root) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
  writeNode(root, out);
  return out + "\n</plist>\n";
}

// Stops after the size and a zero checksum, with no pixel data, so the size can be read but
// decoding fails. The explicit length 5 matters: without it the literal would end at its first
// zero byte.
std::string pngBytes(int width, int height) {
  return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" +
         be32(static_cast<unsigned>(width)) + be32(static_cast<unsigned>(height)) +
         std::string("\x08\x06\x00\x00\x00", 5) + be32(0);
}

std::string drawnPngBytes(int width, int height, int lowestRow, Rgb rgb, double share) {
  // Width 260 and share 0.5 give columns 65 to 194, with 65 clear on both sides.
  const double left = width * (1 - share) / 2;
  const double right = width - left;
  const std::string paint{static_cast<char>(rgb.r), static_cast<char>(rgb.g),
                          static_cast<char>(rgb.b), '\xff'};
  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back('\0');  // no filter
    for (int x = 0; x < width; ++x) {
      const bool drawn = y >= 20 && y <= lowestRow && x >= left && x < right;
      raw += drawn ? paint : std::string(4, '\0');
    }
  }
  // `size` goes in as the room available, zlib's worst case, and comes back as the bytes used, so
  // the string must be cut to it before it goes into a chunk.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size,
           reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
  packed.resize(size);
  // The length counts the data alone, while the checksum covers type and data. IEND, which has no
  // data, still takes twelve bytes.
  auto chunk = [](const std::string& type, const std::string& data) {
    const std::string body = type + data;
    const auto crc =
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return be32(static_cast<unsigned>(data.size())) + body + be32(static_cast<unsigned>(crc));
  };
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         chunk("IHDR", be32(static_cast<unsigned>(width)) + be32(static_cast<unsigned>(height)) +
                           std::string("\x08\x06\x00\x00\x00", 5)) +
         chunk("IDAT", packed) + chunk("IEND", "");
}

// Height comes before width, the reverse of PNG. Each segment length counts its own two bytes: 2 +
// 14 is 16 for the first, 2 + 1 + 2 + 2 + 10 is 17 for the second.
std::string jpegBytes(int width, int height) {
  return std::string("\xFF\xD8\xFF\xE0", 4) + be16(16) +
         std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14) + std::string("\xFF\xC0", 2) + be16(17) +
         std::string("\x08", 1) + be16(static_cast<unsigned>(height)) +
         be16(static_cast<unsigned>(width)) + std::string(10, '\x01') + std::string("\xFF\xD9", 2);
}

// A frame header followed by zeros: its first bytes pass for an MP3, but `decodeMp3` rejects it,
// which the tests on undecodable music rely on.
std::string mp3Bytes() {
  return std::string("\xFF\xFB\x90\x64", 4) + std::string(64, '\0');
}

const std::string& loopMp3Bytes() {
  // Read from disk on the first call and then kept, since every fixture puts these bytes into
  // thirteen files.
  static const std::string bytes = [] {
    std::ifstream in(LUMETIDE_CONTENT_TEST_LOOP, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  return bytes;
}

std::string stageMusic(int n) {
  return n == 1 ? "stage.mp3" : "stage" + std::to_string(n) + ".mp3";
}

ContentFixture::ContentFixture() {
  auto& storys = lists["Storys.plist"];
  auto& news = lists["News.plist"];
  for (int n = 1; n <= 12; ++n) {
    auto s = Node::dict();
    s["Character"] = Node::integer(n);
    s["Exp"] = Node::integer(10 * n);
    s["Background"] = Node::str("haikei1.jpg");
    s["Bgm"] = Node::str(stageMusic(n));
    s["Small"] = Node::real("1.5");
    s["Big"] = Node::real("10");
    s["Se"] = Node::str("bite.mp3");
    s["Items"] = Node::array({item(1, 0, 1)});
    // 0 goes on to the next stage; 3 ends the life at stage 12 and calls for the two endings
    // "12-1" and "12-2" below.
    s["Next"] = Node::integer(n == 12 ? 3 : 0);
    s["Title"] = Node::str("しずく[name]");
    s["EvolutionTitle"] = Node::str("うまれた！");
    s["Icon"] = Node::str("");
    storys[std::to_string(n)] = s;
    auto page = Node::dict();
    page["Texts"] = Node::array({Node::str("一ページ目。"), Node::str("二ページ目。")});
    news[std::to_string(n)] = page;
    // Colour and width together make each form unique. (n - 1) % 3 picks the colour and the
    // whole-number division (n - 1) / 3 the width: form 5 gets the second colour and share 0.4,
    // form 12 the third and 0.8.
    const Rgb colours[] = {{0xd0, 0x40, 0x40}, {0x40, 0xb0, 0x40}, {0x40, 0x60, 0xd0}};
    const Rgb colour = colours[(n - 1) % 3];
    const double share = 0.2 + 0.2 * ((n - 1) / 3);
    for (int f = 1; f <= 4; ++f) {
      files["character/character_" + two(n) + "_" + std::to_string(f) + ".png"] =
          drawnPngBytes(260, 260, 200, colour, share);
    }
    files["character/tap_" + two(n) + "_01_1.png"] = drawnPngBytes(260, 260, 200);
  }
  auto bonus = Node::dict();
  bonus["Background"] = Node::str("haikei1.jpg");
  bonus["Bgm"] = Node::str("bonus.mp3");
  bonus["Small"] = Node::real("4");
  bonus["Se"] = Node::str("bite.mp3");
  storys["Bonus"] = bonus;

  auto& words = lists["Words.plist"];
  for (const char* key : {"DefName", "InputName", "Push1", "Line", "Twitter", "Facebook",
                          "review_btn", "review_btn2"}) {
    words[key] = Node::str("ことば");
  }
  words["Share"] = Node::str("[name]を\nみせよう");
  words["Diary"] = Node::str("日報");
  words["Evolution"] = Node::str("[name]が進化！");
  words["review_and"] = Node::str("レビューしてね");
  words["Push3s"] = Node::array({Node::str("ごはんだよ")});

  auto& endings = lists["Endings.plist"];
  for (const char* key : {"12-1", "12-2"}) {
    auto e = Node::dict();
    e["Background1"] = Node::str("end.png");
    e["Background2"] = Node::str("");
    endings[key] = e;
  }
  auto& narrations = lists["Narrations.plist"];
  auto narration = [](std::string text, std::string bgm) {
    auto n = Node::dict();
    n["Text"] = Node::str(std::move(text));
    n["Bgm"] = Node::str(std::move(bgm));
    return n;
  };
  narrations["Opening"] = narration(lines(24), "story.mp3");
  for (int n = 2; n <= 12; ++n)
    narrations["Evolute_" + std::to_string(n)] = narration(lines(8), "");
  narrations["Ending_12-1"] = narration(lines(12), "story.mp3");
  narrations["Ending_12-2"] = narration(lines(12), "story.mp3");

  files["background/haikei1.jpg"] = jpegBytes(852, 1136);
  files["background/title.jpg"] = jpegBytes(852, 1136);
  files["item/item_01.png"] = drawnPngBytes(96, 96, 80, {0xf0, 0xd0, 0x40});
  files["item/item_01_2.png"] = pngBytes(96, 96);
  files["item/item_bonus.png"] = drawnPngBytes(96, 96, 80, {0xa0, 0x60, 0xe0}, 0.8);
  files["item/item_bonus_2.png"] = pngBytes(96, 96);
  files["character/character_bonus.png"] = drawnPngBytes(260, 260, 200);
  files["ending_scene/end.png"] = pngBytes(852, 1136);
  for (int n = 1; n <= 4; ++n)
    files["help/help_" + std::to_string(n) + ".png"] = pngBytes(560, 880);
  for (int n = 1; n <= 12; ++n)
    files["sns/sns_" + std::to_string(n) + ".jpg"] = jpegBytes(720, 540);
  for (const char* s : {"line", "twitter", "facebook"}) {
    files[std::string("share/pb_") + s + ".png"] = pngBytes(96, 96);
  }
  files["hiddenshop/hidden_shop_title.png"] = pngBytes(640, 360);
  files["hiddenshop/hidden_shop_button.png"] = pngBytes(560, 120);
  files["hiddenshop/hidden_shop_button_locked.png"] = pngBytes(560, 120);
  files["hiddenshop/close_button.png"] = pngBytes(96, 96);
  // Stage and bonus music is decoded and checked, so it must be the real loop; the story music and
  // the effects get by with a header.
  for (int n = 1; n <= 12; ++n) files["Sounds/bgm/" + stageMusic(n)] = loopMp3Bytes();
  files["Sounds/bgm/bonus.mp3"] = loopMp3Bytes();
  files["Sounds/bgm/story.mp3"] = mp3Bytes();
  for (const char* s :
       {"bite.mp3", "btn.mp3", "evolution.mp3", "evolution_end.mp3", "se_exp_l_A.mp3"}) {
    files[std::string("Sounds/se/") + s] = mp3Bytes();
  }

  // The names come from the validator itself, so the sheet has the frames it asks for. The special
  // sizes must follow this loop, or it would set them back to 40 x 40.
  for (const auto& name : fixedFrameNames()) sheetFrames[name] = {40, 40};
  sheetFrames["popup_s.png"] = {580, 300};
  sheetFrames["popup_m.png"] = {600, 670};
  sheetFrames["popup_l.png"] = {600, 930};
  sheetFrames["fadein.png"] = {128, 128};
  for (const char* g : {"main_ui_EXP.png", "main_ui_EXP_2.png", "main_ui_EXP_3.png"}) {
    sheetFrames[g] = {150, 62};
  }

  // Two random numbers keep test processes that run side by side out of each other's folder.
  // Nothing is created on disk before `write()`.
  std::random_device rd;
  root_ = std::filesystem::temp_directory_path() /
          ("lumetide_content_" + std::to_string(rd()) + std::to_string(rd()));
}

ContentFixture::~ContentFixture() {
  // With the error code, a folder that cannot be removed does not throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

std::filesystem::path ContentFixture::write() {
  const auto images = root_ / "Images";
  // Clears an earlier write first, or a file since erased from `files` would still be found.
  std::filesystem::remove_all(root_);
  std::filesystem::create_directories(images / "Lists");
  auto put = [&](const std::string& rel, const std::string& bytes) {
    const auto path = images / rel;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  };
  for (const auto& [name, root] : lists) put("Lists/" + name, toPlistXml(root));
  // Written after the lists, so raw text under "Lists/" replaces a tree of the same name; this is
  // how a test gets malformed XML to disk.
  for (const auto& [rel, bytes] : files) put(rel, bytes);

  // One column of frames, 2 apart, in a texture just big enough.
  auto sheet = Node::dict();
  int y = 0, width = 0;
  for (const auto& [name, size] : sheetFrames) {
    auto f = Node::dict();
    f["frame"] = Node::str("{{0," + std::to_string(y) + "},{" + std::to_string(size.first) + "," +
                           std::to_string(size.second) + "}}");
    f["offset"] = Node::str("{0,0}");
    f["rotated"] = Node::no();
    f["sourceSize"] =
        Node::str("{" + std::to_string(size.first) + "," + std::to_string(size.second) + "}");
    sheet["frames"][name] = f;
    // Frames of 40 rows start at 0, 42, 84 and so on. After the loop `y` includes the gap under
    // the last frame; metadata and picture both use it, so they agree.
    y += size.second + 2;
    width = std::max(width, size.first);
  }
  auto& meta = sheet["metadata"];
  meta["format"] = Node::integer(2);
  meta["textureFileName"] = Node::str("image.png");
  meta["size"] = Node::str("{" + std::to_string(width) + "," + std::to_string(y) + "}");
  put("image.plist", toPlistXml(sheet));
  // A test's own sheet picture is kept, which lets its size disagree with the metadata.
  if (!files.count("image.png")) put("image.png", pngBytes(width, y));
  return images;
}

}  // namespace content::testing
