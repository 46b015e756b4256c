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
#include "platform/IniFiles.h"
#include "tests/fuzz/support/FuzzWorld.h"

namespace {

// The target's own folder, removed when the process ends; the secret store's key and the
// settings files live in it.
const std::string& Folder() {
  static fuzz::TScratchFolder folder("strevant-settings-fuzz");
  static const bool set = [] {
    SetConfigDir(folder.Path());
    SetAppDir(folder.Path());
    return true;
  }();
  (void)set;
  return folder.Path();
}

void Check(bool ok, const char* what, const SettingDesc& d) {
  if (ok) return;
  std::fprintf(stderr, "%s: [%s] %s\n", what, d.Section, d.Key);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = Folder();
  const std::string in = dir + "in.ini";
  const std::string out = dir + "out.ini";
  fuzz::WriteBytes(in, fuzz::Text(data, size));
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
  // Written in one rewrite (the program's writers rewrite the file per key; the forms are the
  // same).
  unlink(out.c_str());
  {
    TMemIniFile ini(out);
    WriteSettingsInto(ini, texts);
    ini.UpdateFile();
  }
  ResetSettingsToStart();
  ReadSettingsIni(out);
  for (size_t i = 0; i < texts.size(); ++i)
    Check(SettingWrittenText(SettingInfo(texts[i])) == before[i], "text changed through the file", SettingInfo(texts[i]));
  return 0;
}
