// A whole movie build over a fuzzed recording: the input up to the first "\n===\n" is the
// dialogue file, the rest the data file. The build ends, with or without a movie, and never
// reads outside its files.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "libs/moviebuild/MovieBuild.h"

namespace {
std::string Folder() {
  static std::string dir;
  if (dir.empty()) {
    char name[] = "/tmp/strevant-moviefuzz-XXXXXX";
    if (mkdtemp(name)) {
      dir = std::string(name) + "/";
      std::atexit([] { rmdir(dir.c_str()); });
    }
  }
  return dir;
}
void Write(const std::string& path, std::string_view bytes) {
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    // The empty input has no data pointer, and fwrite's may not be null.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string dir = Folder();
  if (dir.empty()) return 0;
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const size_t cut = all.find("\n===\n");
  const std::string base = dir + "m.mov";
  Write(base + ".hdr", all.substr(0, cut));
  Write(base + ".sv@", cut == std::string_view::npos ? std::string_view() : all.substr(cut + 5));
  TMovieBuild b(base + ".hdr", base + ".sv@", base);
  b.Run();
  for (const char* ext : {"", ".ado", ".vdo", ".hdr", ".sv@"}) unlink((base + ext).c_str());
  return 0;
}
