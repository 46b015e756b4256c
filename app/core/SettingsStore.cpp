// Reading and writing the settings: "vk.ini" in the program folder and the registry key
// `Software\Strevant\settings`.
#include <map>
#include <utility>

#include "app/core/Settings.h"
#include "platform/Files.h"
#include "platform/IniFiles.h"
#include "platform/Registry.h"
#include "platform/SecretStore.h"
#include "platform/Strings.h"
#include "platform/UiHooks.h"

namespace {

const char* const kSettingsKey = "\\Software\\Strevant\\settings";

// Registry value names.
const char* const kRegSaveTo = "SaveTo";
const char* const kRegMaxJobs = "MaxJobs";
const char* const kRegSaveDataMode = "SaveDataMode";
const char* const kRegRipAutoFileExt = "RipAutoFileExt";
const char* const kRegAllowRipswf = "AllowRipswf";
const char* const kRegLastCheckDate = "LastCheckDate";
const char* const kRegConvID = "ConvID";
const char* const kRegNeedConvert = "NeedConvert";
const char* const kRegConvertOutputFolder = "ConvertOutputFolder";
const char* const kRegRunWindowsStats = "RunWindowsStats";
const char* const kRegMainWinWidth = "MainWinWidth";
const char* const kRegMainWinHeight = "MainWinHeight";
const char* const kRegColumn1 = "Column1";
const char* const kRegColumn2 = "Column2";
const char* const kRegColumn3 = "Column3";

// The protected form of each password as last read or written, with its plain text: a password
// that did not change is written again in the same form, so rewriting the file changes nothing.
std::map<const SettingDesc*, std::pair<std::string, std::string>>& PasswordForms() {
  static std::map<const SettingDesc*, std::pair<std::string, std::string>> forms;
  return forms;
}

std::string ProtectedForm(const SettingDesc& d) {
  const std::string& plain = *static_cast<const std::string*>(d.Global);
  if (plain.empty()) return std::string();
  auto& forms = PasswordForms();
  auto it = forms.find(&d);
  if (it != forms.end() && it->second.first == plain) return it->second.second;
  std::string stored = ProtectSecret(plain);
  forms[&d] = {plain, stored};
  return stored;
}

bool TakeProtectedForm(const SettingDesc& d, const std::string& stored) {
  std::string plain;
  if (!stored.empty() && !UnprotectSecret(stored, plain)) return false;
  *static_cast<std::string*>(d.Global) = plain;
  // A password typed into the file by hand comes back as it stands; it is protected when the
  // file is written next.
  if (IsProtectedSecret(stored))
    PasswordForms()[&d] = {plain, stored};
  else
    PasswordForms().erase(&d);
  return true;
}

// A value that the reader would change (blanks at either end, or a pair of surrounding quotes)
// is written inside double quotes, which the reader takes off again.
std::string FileValue(const std::string& v) {
  bool quote = !v.empty() && (v.front() <= ' ' || v.back() <= ' ');
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) quote = true;
  return quote ? "\"" + v + "\"" : v;
}

// Registry reads that fall back on a missing value or one of the wrong type.
int32_t RegInt(const TRegistry& reg, const char* name, int32_t def) {
  try {
    if (reg.ValueExists(name)) return reg.ReadInteger(name);
  } catch (const ERegistryException&) {
  }
  return def;
}

std::string RegString(const TRegistry& reg, const char* name, const std::string& def) {
  try {
    if (reg.ValueExists(name)) return reg.ReadString(name);
  } catch (const ERegistryException&) {
  }
  return def;
}

// The registry values that the loader reads, over the values already set.
void ReadRegistrySettings() {
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  if (!reg.OpenKeyReadOnly(kSettingsKey)) return;
  std::string saveTo = Trim(RegString(reg, kRegSaveTo, ""));
  if (!saveTo.empty()) DefaultDownToPath = IncludeTrailingPathDelimiter(saveTo);
  RipAutoFileExt = RegString(reg, kRegRipAutoFileExt, RipAutoFileExt);
  AllowRipswf = RegInt(reg, kRegAllowRipswf, AllowRipswf);
  LastCheckDate = RegString(reg, kRegLastCheckDate, LastCheckDate);
  ConvID = RegInt(reg, kRegConvID, ConvID);
  NeedConvert = RegInt(reg, kRegNeedConvert, NeedConvert ? 1 : 0) != 0;
  ConvertOutputFolder = RegString(reg, kRegConvertOutputFolder, ConvertOutputFolder);
  RunWindowsStats = RegInt(reg, kRegRunWindowsStats, RunWindowsStats);
  auto size = [&](const char* name, int32_t fallback) {
    int32_t v = RegInt(reg, name, fallback);
    return v < 1 ? fallback : v;
  };
  MainWinWidth = size(kRegMainWinWidth, 700);
  MainWinHeight = size(kRegMainWinHeight, 450);
  Column1 = size(kRegColumn1, 250);
  Column2 = size(kRegColumn2, 400);
  Column3 = size(kRegColumn3, 150);
}

TRegistry OpenSettingsKeyForWriting() {
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  if (!reg.OpenKey(kSettingsKey, true)) throw ERegistryException("Failed to create key " + std::string(kSettingsKey));
  return reg;
}

}  // namespace

std::string SettingsIniPath() { return IncludeTrailingPathDelimiter(DataDir()) + "vk.ini"; }

bool ReadSettingsIni(const std::string& path) {
  if (!FileExists(path)) return false;
  TMemIniFile ini(path);
  for (int i = 0; i < SettingCount; ++i) {
    const SettingDesc& d = SettingsTable[i];
    if (!ini.ValueExists(d.Section, d.Key)) continue;
    std::string value = ini.ReadString(d.Section, d.Key, "");
    bool taken = d.Form == SettingForm::Password ? TakeProtectedForm(d, value) : TakeSettingText(d, value);
    if (!taken) ResetSettingToStart(d);
  }
  return true;
}

void WriteSettingsInto(TCustomIniFile& ini, std::span<const SettingId> ids) {
  for (SettingId id : ids) {
    const SettingDesc& d = SettingInfo(id);
    std::string value = d.Form == SettingForm::Password ? ProtectedForm(d) : SettingWrittenText(d);
    ini.WriteString(d.Section, d.Key, FileValue(value));
  }
}

void SetAndWriteSettings(const std::vector<std::pair<SettingId, std::function<void()>>>& steps) {
  try {
    TIniFile ini(SettingsIniPath());
    for (const auto& [id, take] : steps) {
      take();
      WriteSettingsInto(ini, std::span<const SettingId>(&id, 1));
    }
  } catch (const EIniFileException& e) {
    MessageBox(0, e.what(), "", MB_OK | MB_ICONERROR);
  }
}

bool WriteSettingsIniTo(const std::string& path, std::span<const SettingId> ids, IniCreate create) {
  if (create == IniCreate::OnlyIfExists && !FileExists(path)) return false;
  TIniFile ini(path);
  WriteSettingsInto(ini, ids);
  return true;
}

bool WriteSettingsIni(std::span<const SettingId> ids, IniCreate create) {
  return WriteSettingsIniTo(SettingsIniPath(), ids, create);
}

bool WriteSettingsIni(std::initializer_list<SettingId> ids, IniCreate create) {
  return WriteSettingsIniTo(SettingsIniPath(), std::span<const SettingId>(ids.begin(), ids.size()), create);
}

void LoadSettings() {
  ResetSettingsToStart();
  PasswordForms().clear();
  TaskListFile = IncludeTrailingPathDelimiter(DataDir()) + "svdata";
  ReadSettingsIni(SettingsIniPath());
  ReadRegistrySettings();
}

void SaveLastCheckDate(const std::string& date) {
  LastCheckDate = date;
  TRegistry reg = OpenSettingsKeyForWriting();
  reg.WriteString(kRegLastCheckDate, date);
}

void SaveConverterSettings() {
  TRegistry reg = OpenSettingsKeyForWriting();
  reg.WriteInteger(kRegConvID, ConvID);
  reg.WriteBool(kRegNeedConvert, NeedConvert);
}

void SaveMainWindowSize(int32_t width, int32_t height, bool maximised) {
  MainWinWidth = width;
  MainWinHeight = height;
  RunWindowsStats = maximised ? 1 : 0;
  TRegistry reg = OpenSettingsKeyForWriting();
  reg.WriteInteger(kRegMainWinWidth, MainWinWidth);
  reg.WriteInteger(kRegMainWinHeight, MainWinHeight);
  reg.WriteInteger(kRegRunWindowsStats, RunWindowsStats);
}

void SaveRipperSettings(bool fullSet) {
  TRegistry reg = OpenSettingsKeyForWriting();
  reg.WriteString(kRegSaveTo, DefaultDownToPath);
  reg.WriteInteger(kRegMaxJobs, MaxDownTaskQuan);
  if (fullSet) {
    reg.WriteInteger(kRegSaveDataMode, SaveDataMode);
    reg.WriteString(kRegRipAutoFileExt, RipAutoFileExt);
  }
  reg.WriteInteger(kRegAllowRipswf, AllowRipswf);
}
