#include "app/core/Settings.h"

#include <cstdlib>

#include "platform/Strings.h"

// --- The globals ------------------------------------------------------------------------------
#define STREVANT_DEFINE_SETTING(section, key, kind, start, form, lo, hi) SettingCType_##kind key{};
STREVANT_SETTINGS(STREVANT_DEFINE_SETTING)
#undef STREVANT_DEFINE_SETTING

std::string RipAutoFileExt;
int32_t AllowRipswf = 0;
std::string LastCheckDate;
int32_t ConvID = 0;
bool NeedConvert = false;
std::string ConvertOutputFolder;
int32_t RunWindowsStats = 0;
int32_t MainWinWidth = 700, MainWinHeight = 450;
int32_t Column1 = 250, Column2 = 400, Column3 = 150;
uint8_t SaveDataMode = 0;
int32_t LocalPortBase = 5000;
int32_t ClearConnLogsOnStart = 0;
uint8_t AutoShutDown = 0;
std::string TaskListFile;

// --- The table --------------------------------------------------------------------------------
namespace {

// A start value given in the table as a number or as a text.
struct StartValue {
  int32_t Int = 0;
  const char* Text = "";
  constexpr StartValue(int32_t v) : Int(v) {}
  constexpr StartValue(const char* t) : Text(t) {}
};

constexpr SettingDesc MakeDesc(const char* section, const char* key, SettingKind kind, SettingForm form,
                               StartValue start, int32_t lo, int32_t hi, void* global) {
  return SettingDesc{section, key, kind, form, start.Int, start.Text, lo, hi, global};
}

}  // namespace

const SettingDesc SettingsTable[] = {
#define STREVANT_SETTING_DESC(section, key, kind, start, form, lo, hi) \
  MakeDesc(#section, #key, SettingKind::kind, SettingForm::form, StartValue(start), lo, hi, &key),
    STREVANT_SETTINGS(STREVANT_SETTING_DESC)
#undef STREVANT_SETTING_DESC
};
const int SettingCount = static_cast<int>(sizeof(SettingsTable) / sizeof(SettingsTable[0]));
// 124 keys of the options dialog and 15 that other commands write.
static_assert(sizeof(SettingsTable) / sizeof(SettingsTable[0]) == 139);
static_assert(static_cast<int>(SettingId::MaxSearchRecords) + 1 == 124);

const SettingDesc* FindSetting(std::string_view section, std::string_view key) {
  for (const SettingDesc& d : SettingsTable)
    if (SameText(d.Key, key) && SameText(d.Section, section)) return &d;
  return nullptr;
}

namespace {

// The options dialog writes the first part of the table, up to and including [Search].
constexpr SettingId kOptionsDialogSettings[] = {
#define STREVANT_SETTING_ID_LIST(section, key, kind, start, form, lo, hi) SettingId::key,
    STREVANT_SETTINGS(STREVANT_SETTING_ID_LIST)
#undef STREVANT_SETTING_ID_LIST
};
constexpr int kOptionsDialogCount = static_cast<int>(SettingId::MaxSearchRecords) + 1;

constexpr SettingId kAddDialogDefaultSettings[] = {
    SettingId::DefaultCategoryTree,   SettingId::DefaultDownToPath,   SettingId::DefaultPellsQuan,
    SettingId::SplitTagSongs,         SettingId::AutoDownloadRAMURLs, SettingId::Defaultauthentication,
    SettingId::DefaultAuthName,       SettingId::DefaultAuthPassword, SettingId::RButDefaultDown,
    SettingId::DefaultPlanDownDate,   SettingId::DefaultPlanDownTime, SettingId::DefaultDownUseMultiProxyServer,
};

constexpr SettingId kLiveDialogDefaultSettings[] = {
    SettingId::DefaultPellsQuan, SettingId::SplitTagSongs, SettingId::Defaultauthentication,
    SettingId::DefaultAuthName,  SettingId::DefaultAuthPassword,
};

}  // namespace

const std::span<const SettingId> OptionsDialogSettings(kOptionsDialogSettings, kOptionsDialogCount);
const std::span<const SettingId> AddDialogDefaultSettings(kAddDialogDefaultSettings);
const std::span<const SettingId> LiveDialogDefaultSettings(kLiveDialogDefaultSettings);

// --- Start values -------------------------------------------------------------------------------
void ResetSettingsToStart() {
  for (const SettingDesc& d : SettingsTable) {
    switch (d.Kind) {
      case SettingKind::Int: *static_cast<int32_t*>(d.Global) = d.StartInt; break;
      case SettingKind::Byte: *static_cast<uint8_t*>(d.Global) = static_cast<uint8_t>(d.StartInt); break;
      case SettingKind::Colour: *static_cast<TColor*>(d.Global) = d.StartInt; break;
      case SettingKind::Text: *static_cast<std::string*>(d.Global) = d.StartText; break;
    }
  }
  RipAutoFileExt.clear();
  AllowRipswf = 0;
  LastCheckDate.clear();
  ConvID = 0;
  NeedConvert = false;
  ConvertOutputFolder.clear();
  RunWindowsStats = 0;
  MainWinWidth = 700;
  MainWinHeight = 450;
  Column1 = 250;
  Column2 = 400;
  Column3 = 150;
  SaveDataMode = 0;
  LocalPortBase = 5000;
  ClearConnLogsOnStart = 0;
  AutoShutDown = 0;
}
