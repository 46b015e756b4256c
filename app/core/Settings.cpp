/*
 * Holds the settings as plain global variables, together with a table that ties each one to its
 * section, key, storage kind, text form, start value and range. The list STREVANT_SETTINGS is
 * expanded three times here, for the variables, the table rows and the ids, so all three keep the
 * same order. Code that works on a row reaches the variable through an untyped pointer: Kind tells
 * what lies behind it, Form how its text is checked and written. ResetSettingToStart fills a
 * variable, TakeSettingText stores a text into it and SettingWrittenText turns it back into text.
 */
#include "app/core/Settings.h"

#include <algorithm>
#include <cstdlib>

#include "platform/Files.h"
#include "platform/Strings.h"

// --- The globals ------------------------------------------------------------------------------
#define STREVANT_DEFINE_SETTING(section, key, kind, start, form, lo, hi) SettingCType_##kind key{};
// The braces leave each variable zero or empty; the start values of the list arrive only when
// ResetSettingToStart runs over the table.
STREVANT_SETTINGS(STREVANT_DEFINE_SETTING)
#undef STREVANT_DEFINE_SETTING

std::string RipAutoFileExt;
// The variables from RipAutoFileExt down to AutoShutDown have no table row. ResetSettingsToStart
// repeats their values by hand, so a changed start value must be changed in both places.
int32_t AllowRipswf = 0;
std::string LastCheckDate;
int32_t ConvID = 0;
bool NeedConvert = false;
std::string ConvertOutputFolder = "<same as input>";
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
  // Two constructors let the same macro argument be a number or a text. The half not given stays 0
  // or "", so Text is not null for a number.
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

// The key's text and the variable's address come from one macro argument, and the kind that typed
// the variable also fills Kind. That is what makes the later casts of Global fit.
const SettingDesc SettingsTable[] = {
#define STREVANT_SETTING_DESC(section, key, kind, start, form, lo, hi) \
  MakeDesc(#section, #key, SettingKind::kind, SettingForm::form, StartValue(start), lo, hi, &key),
    STREVANT_SETTINGS(STREVANT_SETTING_DESC)
#undef STREVANT_SETTING_DESC
};
const int SettingCount = static_cast<int>(sizeof(SettingsTable) / sizeof(SettingsTable[0]));
// 124 keys of the options dialog, 15 that other commands write, the 4 search service addresses,
// the address of the robot's category list and the 11 hosts of the known sites.
static_assert(sizeof(SettingsTable) / sizeof(SettingsTable[0]) == 155);
// Stops the build when a setting is added or removed before MaxSearchRecords without adapting the
// count, since that id marks the end of the options dialog's part.
static_assert(static_cast<int>(SettingId::MaxSearchRecords) + 1 == 124);

// Takes a key only together with its section, both without regard to case, and gives null when no
// row matches.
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
// Ids count from 0, so the last one, 123, stands for 124 settings.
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

// The array lists every setting; the count limits the span to the dialog's part. The spans only
// point at these static arrays, which live as long as the program.
const std::span<const SettingId> OptionsDialogSettings(kOptionsDialogSettings, kOptionsDialogCount);
const std::span<const SettingId> AddDialogDefaultSettings(kAddDialogDefaultSettings);
const std::span<const SettingId> LiveDialogDefaultSettings(kLiveDialogDefaultSettings);

// --- Start values -------------------------------------------------------------------------------
std::string DefaultSaveFolder() { return IncludeTrailingPathDelimiter(DocumentsDir()) + "Strevant/"; }

void ResetSettingToStart(const SettingDesc& d) {
  // Global is cast without a check, so Kind must name the variable's real type.
  switch (d.Kind) {
    case SettingKind::Int: *static_cast<int32_t*>(d.Global) = d.StartInt; break;
    case SettingKind::Byte: *static_cast<uint8_t*>(d.Global) = static_cast<uint8_t>(d.StartInt); break;
    case SettingKind::Colour: *static_cast<TColor*>(d.Global) = d.StartInt; break;
    case SettingKind::Text: *static_cast<std::string*>(d.Global) = d.StartText; break;
  }
  // The save folder starts at the user's documents folder, which only the running system knows.
  if (d.Global == &DefaultDownToPath) DefaultDownToPath = DefaultSaveFolder();
}

void ResetSettingsToStart() {
  for (const SettingDesc& d : SettingsTable) ResetSettingToStart(d);
  // TaskListFile is not among these, so a reset leaves the path of the task list as it is.
  RipAutoFileExt.clear();
  AllowRipswf = 0;
  LastCheckDate.clear();
  ConvID = 0;
  NeedConvert = false;
  ConvertOutputFolder = "<same as input>";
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

// --- Colours ------------------------------------------------------------------------------------
namespace {

// Serves both directions: ColorToString searches it by value, TryStringToColor by name, and the
// first match counts.
struct ColourName {
  TColor Color;
  const char* Name;
};

// The identifiers of the class library's colour-to-text form: the plain colours, then the
// system colours (0x80000000 + the system colour index), then "none" and "default".
constexpr ColourName kColourNames[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"},
    {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},
    {0xA4A0A0, "clMedGray"},
    {static_cast<TColor>(0x80000000u), "clScrollBar"},
    {static_cast<TColor>(0x80000001u), "clBackground"},
    {static_cast<TColor>(0x80000002u), "clActiveCaption"},
    {static_cast<TColor>(0x80000003u), "clInactiveCaption"},
    {static_cast<TColor>(0x80000004u), "clMenu"},
    {static_cast<TColor>(0x80000005u), "clWindow"},
    {static_cast<TColor>(0x80000006u), "clWindowFrame"},
    {static_cast<TColor>(0x80000007u), "clMenuText"},
    {static_cast<TColor>(0x80000008u), "clWindowText"},
    {static_cast<TColor>(0x80000009u), "clCaptionText"},
    {static_cast<TColor>(0x8000000Au), "clActiveBorder"},
    {static_cast<TColor>(0x8000000Bu), "clInactiveBorder"},
    {static_cast<TColor>(0x8000000Cu), "clAppWorkSpace"},
    {static_cast<TColor>(0x8000000Du), "clHighlight"},
    {static_cast<TColor>(0x8000000Eu), "clHighlightText"},
    {static_cast<TColor>(0x8000000Fu), "clBtnFace"},
    {static_cast<TColor>(0x80000010u), "clBtnShadow"},
    {static_cast<TColor>(0x80000011u), "clGrayText"},
    {static_cast<TColor>(0x80000012u), "clBtnText"},
    {static_cast<TColor>(0x80000013u), "clInactiveCaptionText"},
    {static_cast<TColor>(0x80000014u), "clBtnHighlight"},
    {static_cast<TColor>(0x80000015u), "cl3DDkShadow"},
    {static_cast<TColor>(0x80000016u), "cl3DLight"},
    {static_cast<TColor>(0x80000017u), "clInfoText"},
    {static_cast<TColor>(0x80000018u), "clInfoBk"},
    {static_cast<TColor>(0x8000001Au), "clHotLight"},
    {static_cast<TColor>(0x8000001Bu), "clGradientActiveCaption"},
    {static_cast<TColor>(0x8000001Cu), "clGradientInactiveCaption"},
    {static_cast<TColor>(0x8000001Du), "clMenuHighlight"},
    {static_cast<TColor>(0x8000001Eu), "clMenuBar"},
    {0x1FFFFFFF, "clNone"},
    {0x20000000, "clDefault"},
};

bool AllDigits(std::string_view s) {
  // An empty text is refused, so a blank category does not pass as a number. Signs and spaces fail
  // as well.
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Control characters would end the value's line in the file and start a new one.
std::string OneLine(std::string_view s) {
  // Each character is replaced singly, so "a\r\nb" comes out with two spaces between the letters.
  std::string out(s);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

std::string RemoveQuotes(std::string_view s) {
  std::string out;
  // Drops every quote, also those in the middle, not just an enclosing pair.
  for (char c : s)
    if (c != '"') out += c;
  return out;
}

// Sorting both texts shows whether each digit occurs exactly once: "312" becomes "123" and passes,
// while "112" stays as it is and fails.
bool IsPermutationOf(std::string_view s, std::string_view digits) {
  if (s.size() != digits.size()) return false;
  std::string a(s), b(digits);
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

// Accepts exactly three characters, each 0 or 1: "101" passes, "10" and "120" do not.
bool IsProtocolUse(std::string_view s) {
  if (s.size() != 3) return false;
  for (char c : s)
    if (c != '0' && c != '1') return false;
  return true;
}

bool IsSettingTime(std::string_view s) {
  // The digit check comes before the arithmetic, so each part is between 0 and 99. "235959"
  // passes, while "240000" fails on the hour.
  if (s.size() != 6 || !AllDigits(s)) return false;
  int h = (s[0] - '0') * 10 + (s[1] - '0');
  int m = (s[2] - '0') * 10 + (s[3] - '0');
  int sec = (s[4] - '0') * 10 + (s[5] - '0');
  return h < 24 && m < 60 && sec < 60;
}

// A value outside 1 to 8 becomes 8 and not the nearest bound, so 0 gives 8 just as 12 does.
int32_t SearchSitesValue(int32_t v) { return (v > 8 || v < 1) ? 8 : v; }
// Here 0 is kept; -1 becomes 10 and 5000 becomes 1000.
int32_t SearchRecordsValue(int32_t v) { return v < 0 ? 10 : (v > 1000 ? 1000 : v); }

int32_t IntOf(const SettingDesc& d) {
  switch (d.Kind) {
    case SettingKind::Int: return *static_cast<const int32_t*>(d.Global);
    case SettingKind::Byte: return *static_cast<const uint8_t*>(d.Global);
    case SettingKind::Colour: return *static_cast<const TColor*>(d.Global);
    // A text setting has no number and ends up as 0.
    case SettingKind::Text: break;
  }
  return 0;
}

// Stores an integer into a numeric global; false when a Byte global cannot hold it.
bool SetInt(const SettingDesc& d, int64_t v) {
  switch (d.Kind) {
    case SettingKind::Int:
    case SettingKind::Colour: *static_cast<int32_t*>(d.Global) = static_cast<int32_t>(v); return true;
    case SettingKind::Byte:
      // Tested before the narrowing, which would turn 256 into 0. On refusal the variable keeps
      // its old value.
      if (v < 0 || v > 255) return false;
      *static_cast<uint8_t*>(d.Global) = static_cast<uint8_t>(v);
      return true;
    case SettingKind::Text: break;
  }
  return false;
}

// Nothing checks the kind here; call it only for rows whose Global is a string.
const std::string& TextOf(const SettingDesc& d) { return *static_cast<const std::string*>(d.Global); }

}  // namespace

std::string ColorToString(TColor color) {
  for (const ColourName& n : kColourNames)
    if (n.Color == color) return n.Name;
  // A colour without a name is written as eight hex digits, for instance $80000019, which the
  // names above leave out. The unsigned cast gives negative values their bit pattern, and
  // TryStringToColor reads this form back.
  return "$" + IntToHex(static_cast<uint32_t>(color), 8);
}

bool TryStringToColor(std::string_view text, TColor& color) {
  std::string t = Trim(text);
  // Names are tried first and without regard to case, then "$" with hex digits, then a plain
  // number. When all fail, color is left unchanged.
  for (const ColourName& n : kColourNames)
    if (SameText(n.Name, t)) {
      color = n.Color;
      return true;
    }
  if (t.empty()) return false;
  if (t[0] == '$') {
    std::string_view hex = std::string_view(t).substr(1);
    // Eight digits fill 32 bits; a ninth would push the first one out.
    if (hex.empty() || hex.size() > 8) return false;
    uint32_t v = 0;
    for (char c : hex) {
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else return false;
      // "$FF" gives 15 * 16 + 15 = 255. The sum is unsigned because values from $80000000 up do
      // not fit a signed number.
      v = v * 16 + static_cast<uint32_t>(digit);
    }
    color = static_cast<TColor>(v);
    return true;
  }
  int32_t v;
  if (!TryStrToInt(t, v)) return false;
  color = v;
  return true;
}

std::string FormatSettingTime(int hour, int minute, int second) {
  // Two digits for each part, so 7:05:00 becomes "070500", the six-digit shape IsSettingTime
  // accepts. The ranges are not checked here.
  return Format("%02d%02d%02d", hour, minute, second);
}

// --- One setting to text and back -------------------------------------------------------------
std::string SettingWrittenText(const SettingDesc& d) {
  // Other code can assign the variables directly, so several forms are checked again here and
  // replaced by a valid text instead of being written as they are.
  switch (d.Form) {
    case SettingForm::Flag: return IntOf(d) != 0 ? "1" : "0";
    // Min and Max are not applied here, only when the text is read.
    case SettingForm::Integer: return IntToStr(IntOf(d));
    case SettingForm::SearchSites: return IntToStr(SearchSitesValue(IntOf(d)));
    case SettingForm::SearchRecords: return IntToStr(SearchRecordsValue(IntOf(d)));
    case SettingForm::Colour: return ColorToString(IntOf(d));
    case SettingForm::Text:
    case SettingForm::Password: return OneLine(TextOf(d));
    case SettingForm::Trimmed: return Trim(OneLine(TextOf(d)));
    // The quotes go before the trimming, so spaces that stood just inside them are removed too.
    case SettingForm::Program: return Trim(RemoveQuotes(OneLine(TextOf(d))));
    case SettingForm::Folder: {
      std::string f = Trim(OneLine(TextOf(d)));
      // The test for empty comes first because back() needs at least one character.
      if (f.empty() || f.back() != PathDelim) f += PathDelim;
      return f;
    }
    case SettingForm::Category: {
      std::string c = Trim(TextOf(d));
      return AllDigits(c) ? c : std::string("30");
    }
    case SettingForm::Time: {
      const std::string& t = TextOf(d);
      // An invalid time is written as midnight, whereas TakeSettingText refuses one.
      return IsSettingTime(t) ? t : std::string("000000");
    }
    // A broken order falls back to the start value of its own row, as do the next two forms.
    case SettingForm::WMOrder: return IsPermutationOf(TextOf(d), "123") ? TextOf(d) : std::string(d.StartText);
    case SettingForm::RMOrder: return IsPermutationOf(TextOf(d), "134") ? TextOf(d) : std::string(d.StartText);
    case SettingForm::ProtocolUse: return IsProtocolUse(TextOf(d)) ? TextOf(d) : std::string(d.StartText);
  }
  return std::string();
}

// False means the text was refused; in each such case the variable still holds its earlier value,
// so a start value set before survives a bad entry.
bool TakeSettingText(const SettingDesc& d, std::string_view text) {
  std::string t = Trim(text);
  std::string& s = *static_cast<std::string*>(d.Global);
  switch (d.Form) {
    case SettingForm::Flag: {
      int32_t v;
      if (!TryStrToInt(t, v)) return false;
      // Any number other than 0 counts as on, so "5" and "-1" both store 1.
      return SetInt(d, v != 0 ? 1 : 0);
    }
    case SettingForm::Integer: {
      int32_t v;
      if (!TryStrToInt(t, v)) return false;
      // A number out of range is moved to the nearest bound, not refused: with a range of 1 to 10,
      // "50" stores 10. For a Byte setting the bounds must lie within 0 to 255, or SetInt may
      // still refuse the result.
      if (v < d.Min) v = d.Min;
      if (v > d.Max) v = d.Max;
      return SetInt(d, v);
    }
    case SettingForm::SearchSites:
    case SettingForm::SearchRecords: {
      int32_t v;
      if (!TryStrToInt(t, v)) return false;
      // The same two functions serve the writing, so a number is corrected alike in both
      // directions.
      return SetInt(d, d.Form == SettingForm::SearchSites ? SearchSitesValue(v) : SearchRecordsValue(v));
    }
    case SettingForm::Colour: {
      TColor c;
      if (!TryStringToColor(t, c)) return false;
      return SetInt(d, c);
    }
    case SettingForm::Text:
    // Takes the text as given and not the trimmed copy, so spaces at either end of a password
    // survive.
    case SettingForm::Password: s = std::string(text); return true;
    case SettingForm::Trimmed: s = t; return true;
    case SettingForm::Program: s = Trim(RemoveQuotes(t)); return true;
    case SettingForm::Folder:
      // Refusing an empty folder keeps the earlier one and also makes the back() below valid.
      if (t.empty()) return false;
      // A stored folder thus ends in the delimiter, "/music" as "/music/", and a file name can be
      // appended directly.
      if (t.back() != PathDelim) t += PathDelim;
      s = t;
      return true;
    case SettingForm::Category:
      if (!AllDigits(t)) return false;
      s = t;
      return true;
    case SettingForm::Time:
      if (!IsSettingTime(t)) return false;
      s = t;
      return true;
    case SettingForm::WMOrder:
    case SettingForm::RMOrder:
      // The two orders share the check but not the digits: "312" is valid for WMOrder and refused
      // for RMOrder, which needs 1, 3 and 4.
      if (!IsPermutationOf(t, d.Form == SettingForm::WMOrder ? "123" : "134")) return false;
      s = t;
      return true;
    case SettingForm::ProtocolUse:
      if (!IsProtocolUse(t)) return false;
      s = t;
      return true;
  }
  return false;
}
