// validate_content <Images folder>: checks a content pack and lists every problem found, one a
// line with its file and key. Exits 0 when the pack is sound, 1 when it is not, 2 on bad use.
#include <cstdio>
#include <filesystem>

#include "tools/content/ContentValidator.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <Images folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path images = argv[1];
  const auto report = content::ContentValidator(images).run();
  for (const auto& p : report.problems()) std::printf("%s\n", content::describe(p).c_str());
  if (!report.empty()) {
    std::printf("%zu problem(s) in %s\n", report.problems().size(), images.string().c_str());
    return 1;
  }
  std::printf("content pack %s is sound\n", images.string().c_str());
  return 0;
}
