// "vk.ini" as a user or another program may leave it: every value read must be of its key's
// form, and what is written from it must read back to the same settings.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/core/Settings.h"
#include "platform/Files.h"

namespace {

std::string Folder() {
  static std::string folder = [] {
    char tmpl[] = "/tmp/settings_fuzz_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    SetConfigDir(dir + "/");  // the secret store's key lives here
    SetAppDir(dir + "/");
    return dir + "/";
  }();
  return folder;
}

void Check(bool ok, const char* what, const SettingDesc& d) {
  if (ok) return;
  std::fprintf(stderr, "%s: [%s] %s\n", what, d.Section, d.Key);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string dir = Folder();
  const std::string in = dir + "in.ini";
  const std::string out = dir + "out.ini";
  if (FILE* f = std::fopen(in.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  ResetSettingsToStart();
  ReadSettingsIni(in);

  // Each value taken back in its written form stays the same.
  std::vector<SettingId> texts;
  for (int i = 0; i < SettingCount; ++i) {
    const SettingDesc& d = SettingsTable[i];
    if (d.Form == SettingForm::Password) continue;
    if (d.Form == SettingForm::Text || d.Form == SettingForm::Trimmed || d.Form == SettingForm::Program)
      texts.push_back(static_cast<SettingId>(i));
    std::string written = SettingWrittenText(d);
    Check(TakeSettingText(d, written), "written form not readable", d);
    Check(SettingWrittenText(d) == written, "written form changed on reading", d);
  }

  // Texts survive the file: quoting, blanks and line breaks.
  std::vector<std::string> before;
  for (SettingId id : texts) before.push_back(SettingWrittenText(SettingInfo(id)));
  unlink(out.c_str());
  WriteSettingsIniTo(out, texts, IniCreate::Always);
  ResetSettingsToStart();
  ReadSettingsIni(out);
  for (size_t i = 0; i < texts.size(); ++i)
    Check(SettingWrittenText(SettingInfo(texts[i])) == before[i], "text changed through the file", SettingInfo(texts[i]));
  return 0;
}
