// The rules of the options dialog that need no window: the charset names of the font label, the
// corrections made on leaving a number box, the codec between the protocol-order settings and
// the dialog's two protocol lists, and the browser-integration extension list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// "ANSI_CHARSET", "GB2312_CHARSET" ... for a Windows character-set number (the font setting keeps
// the number); an unknown number gives "ANSI_CHARSET".
std::string CharsetName(int charset);
// "Charset: <name>, Font: <name>, Size: <size>".
std::string FontLabelText(int charset, const std::string& fontName, int fontSize);

// The number boxes whose value is corrected when the box is left.
enum class TOptionSpin {
  ConnectTimeout,
  GetDataTimeOut,
  RetryWaitTime,
  MaxReConnQuan,
  MaxFluxValue,
  MMSServerPort,
  RTSPServerPort,
  DefaultPellsQuan,
  MaxDownTaskQuan,
};
// The value the box shows after it was left with value (maxTasks: the upper bound of the task
// limit, MaxDownTaskLimit).
int ClampOptionSpin(TOptionSpin spin, int value, int maxTasks);

// Search settings, corrected when they are stored: a site count outside 1..8 becomes 8; a
// record count below 0 becomes 10, above 1000 becomes 1000.
int ClampSearchSites(int value);
int ClampSearchRecords(int value);

// One entry of a protocol list: its text and its check mark.
struct TProtocolEntry {
  std::string Text;
  bool Checked = false;
  bool operator==(const TProtocolEntry&) const = default;
};
// The Windows Media list from its order and use settings: "1" HTTP, "3" RTSP, any other
// character "MMS/MMST/MMSU"; entry i is checked when character i of used is "1". Always three
// entries.
std::vector<TProtocolEntry> DecodeWMProtocols(std::string_view order, std::string_view used);
// The Real list: "1" HTTP, "3" RTSP, any other "PNM".
std::vector<TProtocolEntry> DecodeRMProtocols(std::string_view order, std::string_view used);
// The order and use settings of a list, in list order: Windows Media "MMS/MMST/MMSU" 2, "RTSP" 3,
// any other 1; Real "HTTP" 1, "PNM" 4, any other 3.
void EncodeWMProtocols(const std::vector<TProtocolEntry>& list, std::string& order, std::string& used);
void EncodeRMProtocols(const std::vector<TProtocolEntry>& list, std::string& order, std::string& used);

// The extension list of the browser integration: MonitorFile split at runs of blanks, each word
// in upper case, one a line; and back: each line trimmed and followed by one blank, the whole
// trimmed.
std::vector<std::string> MonitorFileLines(std::string_view monitorFile);
std::string MonitorFileFromLines(const std::vector<std::string>& lines);

// A scheduler time "hhmmss" as hours, minutes and seconds; false when it is no valid time.
bool ParseSettingTime(std::string_view text, int& hour, int& minute, int& second);
