#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace content::testing {

// A property-list tree that tests can edit before it is written as XML.
struct Node {
  enum class Kind { String, Integer, Real, False, Array, Dict };
  Kind kind = Kind::Dict;
  std::string text;
  std::vector<Node> items;
  std::map<std::string, Node> entries;

  static Node str(std::string s) { return {Kind::String, std::move(s), {}, {}}; }
  static Node integer(long v) { return {Kind::Integer, std::to_string(v), {}, {}}; }
  static Node real(std::string v) { return {Kind::Real, std::move(v), {}, {}}; }
  static Node no() { return {Kind::False, {}, {}, {}}; }
  static Node array(std::vector<Node> v) { return {Kind::Array, {}, std::move(v), {}}; }
  static Node dict() { return {}; }

  Node& operator[](const std::string& key) { return entries[key]; }
};

std::string toPlistXml(const Node& root);

// Header-only stand-ins for media files: enough for the validator, which reads sizes and
// signatures, not pixels; the stages' music is decoded, so it is a real MP3.
std::string pngBytes(int width, int height);
// A whole, decodable RGBA PNG, clear but for an opaque block over rows from 20 to `lowestRow`,
// `share` of the width wide about the middle, in `rgb`.
struct Rgb {
  unsigned char r = 0x40, g = 0x80, b = 0xc0;
};
std::string drawnPngBytes(int width, int height, int lowestRow, Rgb rgb = {}, double share = 0.5);
std::string jpegBytes(int width, int height);
std::string mp3Bytes();
// A real MP3 that loops well and lasts as long as a stage's loop should: 150 s of a quiet tone.
const std::string& loopMp3Bytes();
// The fixture's music of stage n: a track of its own, "stage.mp3" for stage 1.
std::string stageMusic(int n);

// A small, complete content pack: twelve stages in a row (1 -> 2 -> ... -> 12, which ends the
// life), one food and one music loop each, twelve forms a player tells apart (three colours, four
// widths), every list and every picture, frame and sound the lists
// imply. Tests edit the lists, `files` or `sheetFrames`, then `write()` it to a fresh temporary
// folder.
class ContentFixture {
 public:
  ContentFixture();
  ~ContentFixture();
  ContentFixture(const ContentFixture&) = delete;
  ContentFixture& operator=(const ContentFixture&) = delete;

  // The lists, by file name under Lists/ ("Storys.plist", ...).
  std::map<std::string, Node> lists;
  // Every other file: path under Images -> bytes.
  std::map<std::string, std::string> files;
  // Sheet frame name -> size; packed into image.plist / image.png by write().
  std::map<std::string, std::pair<int, int>> sheetFrames;

  Node& stage(int n) { return lists["Storys.plist"][std::to_string(n)]; }

  // Writes the pack and returns its Images folder.
  std::filesystem::path write();

 private:
  std::filesystem::path root_;
};

}  // namespace content::testing
