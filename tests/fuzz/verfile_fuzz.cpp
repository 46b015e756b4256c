// The update check reads the version file that the update server sends. Whatever the bytes: the
// reader never fails, the version it gives is trimmed, and only a plain decimal number counts as
// newer or as the program's own version.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/protocols/http/UpdateCheck.h"
#include "platform/Strings.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

const std::string& ScratchFile() {
  static const std::string path = "/tmp/strevant-verfile-fuzz-" + std::to_string(getpid()) + ".ini";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = fopen(ScratchFile().c_str(), "wb");
  if (!f) abort();
  if (size && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
  std::string version = "left over";
  const TUpdateCheckResult r = ReadVersionFile(ScratchFile(), version);
  Check(r != TUpdateCheckResult::Failed);
  Check(version == Trim(version));
  Check(version.size() <= size);
  if (r == TUpdateCheckResult::Newer || r == TUpdateCheckResult::Latest) {
    Check(!version.empty());
    for (char c : version) Check((c >= '0' && c <= '9') || c == '.');
  }
  Check(CompareVersionText(version) == r);
  unlink(ScratchFile().c_str());
  return 0;
}
