// demo-mkbin: packs files into a password-protected ZIP archive such as demo.bin.
//   demo-mkbin ARCHIVE PASSWORD FILE...
// Each file becomes one deflated entry named by its base name, encrypted with the password
// (traditional PKWARE). Depends on: tools/content (the ZIP writer).
#include <cstdio>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "apps/front_end/front_end.h"
#include "tools/content/zip_writer.h"

namespace {

const char kUsage[] = "usage: demo-mkbin ARCHIVE PASSWORD FILE...\n";

}  // namespace

int main(int argc, char** argv) {
  if (frontend::AnswerHelpOrVersion({"demo-mkbin", kUsage}, frontend::Arguments(argc, argv), std::cout)) return 0;
  if (argc < 4) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  std::vector<ziptool::Entry> entries;
  for (int i = 3; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "demo-mkbin: cannot read %s\n", argv[i]);
      return 1;
    }
    ziptool::Entry entry;
    entry.name = std::filesystem::path(argv[i]).filename().string();
    entry.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    entries.push_back(std::move(entry));
  }
  std::string error;
  if (!ziptool::WriteArchive(argv[1], entries, argv[2], &error)) {
    std::fprintf(stderr, "demo-mkbin: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
