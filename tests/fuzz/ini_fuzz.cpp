// INI files come from users, other programs and the update server ("ver.ini"). Whatever the
// bytes: reading never fails, and writing one key changes that key alone — every other value of
// the file reads back as before and the written value reads back as written.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/IniFiles.h"
#include "platform/Strings.h"

namespace {

// The process id in the name keeps fuzz processes that run side by side from overwriting each
// other's file.
const std::string& ScratchFile() {
  static const std::string path = [] {
    std::string p = "/tmp/strevant-ini-fuzz-" + std::to_string(getpid()) + ".ini";
    return p;
  }();
  return path;
}

// "wb" cuts the file to nothing first, so no bytes of a longer earlier input stay behind.
void Store(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
}

// values[i] holds the lines of sections[i]; the comparison at the end relies on that pairing.
struct Snapshot {
  std::vector<std::string> sections;
  std::vector<std::vector<std::string>> values;
};

Snapshot Take(const TCustomIniFile& ini) {
  Snapshot s;
  s.sections = ini.ReadSections();
  for (const auto& sec : s.sections) s.values.push_back(ini.ReadSectionValues(sec));
  return s;
}

// Without the unsigned cast, UTF-8 bytes would be negative where char is signed and count as
// control characters.
bool HasControl(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = ScratchFile();
  Store(path, data, size);
  Snapshot before;
  std::string section = "FuzzSection";
  {
    TMemIniFile ini(path);
    before = Take(ini);
    // The numbers are dropped: the point is that converting arbitrary text does not fail.
    for (const auto& sec : before.sections)
      for (const auto& key : ini.ReadSection(sec)) (void)ini.ReadInteger(sec, key, 0), (void)ini.ReadFloat(sec, key, 0);
    if (!before.sections.empty() && !HasControl(before.sections[0])) section = before.sections[0];
  }
  {
    TIniFile ini(path);
    ini.WriteString(section, "FuzzKey", "fuzz value");
  }
  TMemIniFile after(path);
  if (after.ReadString(section, "FuzzKey", "") != "fuzz value") abort();
  Snapshot now = Take(after);
  // Old sections must keep their positions, so a newly added one may only follow them.
  for (size_t i = 0; i < before.sections.size(); ++i) {
    if (i >= now.sections.size() || now.sections[i] != before.sections[i]) abort();
    std::vector<std::string> expect = before.values[i], got = now.values[i];
    if (SameText(before.sections[i], section)) {
      // Takes the written key out of both sides, whether or not it was there before: "a=1",
      // "fuzzkey=x" and "a=1", "FuzzKey=fuzz value" both leave "a=1". A line without "=" counts as
      // a key whole.
      auto drop = [](std::vector<std::string>& v) {
        std::vector<std::string> kept;
        for (auto& s : v) {
          if (!SameText(s.substr(0, s.find('=')), "FuzzKey")) kept.push_back(s);
        }
        v = kept;
      };
      drop(expect);
      drop(got);
    }
    if (expect != got) abort();
  }
  // A failed check aborts before this, which leaves the file on disk.
  unlink(path.c_str());
  return 0;
}
