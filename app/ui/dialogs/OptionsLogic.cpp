/*
 * Converts option values between the form the settings keep and the form the dialog shows, and
 * pulls numbers that are out of range back to usable ones. A protocol list is kept as two parallel
 * strings, one digit per entry for its kind and one for its check mark; a decoder turns them into
 * three entries, and the matching encoder writes them back in the order the list has by then. The
 * functions share no state, so the order of calls is free.
 */
#include "app/ui/dialogs/OptionsLogic.h"

#include <cctype>

#include "platform/Strings.h"

std::string CharsetName(int charset) {
  switch (charset) {
    case 0: return "ANSI_CHARSET";
    case 1: return "DEFAULT_CHARSET";
    case 2: return "SYMBOL_CHARSET";
    case 77: return "MAC_CHARSET";
    case 128: return "SHIFTJIS_CHARSET";
    case 129: return "HANGEUL_CHARSET";
    case 130: return "JOHAB_CHARSET";
    case 134: return "GB2312_CHARSET";
    case 136: return "CHINESEBIG5_CHARSET";
    case 161: return "GREEK_CHARSET";
    case 162: return "TURKISH_CHARSET";
    case 163: return "VIETNAMESE_CHARSET";
    case 177: return "HEBREW_CHARSET";
    case 178: return "ARABIC_CHARSET";
    case 186: return "BALTIC_CHARSET";
    case 204: return "RUSSIAN_CHARSET";
    case 222: return "THAI_CHARSET";
    case 238: return "EASTEUROPE_CHARSET";
    case 255: return "OEM_CHARSET";
    default: return "ANSI_CHARSET";
  }
}

std::string FontLabelText(int charset, const std::string& fontName, int fontSize) {
  return "Charset: " + CharsetName(charset) + ", Font: " + fontName + ", Size: " + std::to_string(fontSize);
}

// A bad value does not always go to the nearest bound: a negative port returns to the usual port
// of its protocol, and a negative reconnect count becomes 1 although 0 is accepted.
int ClampOptionSpin(TOptionSpin spin, int v, int maxTasks) {
  switch (spin) {
    case TOptionSpin::ConnectTimeout: return v < 10 ? 10 : v;
    case TOptionSpin::GetDataTimeOut: return v < 20 ? 20 : v;
    case TOptionSpin::RetryWaitTime: return v < 1 ? 1 : v;
    case TOptionSpin::MaxReConnQuan: return v < 0 ? 1 : (v > 99 ? 99 : v);
    case TOptionSpin::MaxFluxValue: return v < 1 ? 1 : v;
    case TOptionSpin::MMSServerPort: return v < 0 ? 1755 : v;
    case TOptionSpin::RTSPServerPort: return v < 0 ? 554 : v;
    case TOptionSpin::DefaultPellsQuan: return v <= 0 ? 1 : (v > 8 ? 8 : v);
    // With maxTasks 10, -1 gives 1, 0 stays 0 and 12 gives 10.
    case TOptionSpin::MaxDownTaskQuan: return v < 0 ? 1 : (v > maxTasks ? maxTasks : v);
  }
  // Reached only by a value that is no enumerator, since each case above returns.
  return v;
}

int ClampSearchSites(int v) { return (v > 8 || v < 1) ? 8 : v; }
int ClampSearchRecords(int v) { return v < 0 ? 10 : (v > 1000 ? 1000 : v); }

namespace {

// Order "31" with used "10" gives RTSP checked, HTTP unchecked and, for the absent third
// character, the other text unchecked.
std::vector<TProtocolEntry> Decode(std::string_view order, std::string_view used, const char* one,
                                   const char* three, const char* other) {
  std::vector<TProtocolEntry> out;
  for (size_t i = 0; i < 3; ++i) {
    // The null character matches neither digit, so a short order string is filled up with the
    // other protocol.
    char c = i < order.size() ? order[i] : '\0';
    TProtocolEntry e;
    e.Text = c == '1' ? one : (c == '3' ? three : other);
    e.Checked = i < used.size() && used[i] == '1';
    out.push_back(e);
  }
  return out;
}

}  // namespace

std::vector<TProtocolEntry> DecodeWMProtocols(std::string_view order, std::string_view used) {
  return Decode(order, used, "HTTP", "RTSP", "MMS/MMST/MMSU");
}

std::vector<TProtocolEntry> DecodeRMProtocols(std::string_view order, std::string_view used) {
  return Decode(order, used, "HTTP", "RTSP", "PNM");
}

void EncodeWMProtocols(const std::vector<TProtocolEntry>& list, std::string& order, std::string& used) {
  order.clear();
  used.clear();
  for (const auto& e : list) {
    // The entry is recognised by its text, so these literals must stay equal to the ones
    // DecodeWMProtocols passes.
    order += e.Text == "MMS/MMST/MMSU" ? '2' : (e.Text == "RTSP" ? '3' : '1');
    used += e.Checked ? '1' : '0';
  }
}

void EncodeRMProtocols(const std::vector<TProtocolEntry>& list, std::string& order, std::string& used) {
  order.clear();
  used.clear();
  for (const auto& e : list) {
    // Decoding takes 4 as PNM because it is neither 1 nor 3, which closes the round trip.
    order += e.Text == "HTTP" ? '1' : (e.Text == "PNM" ? '4' : '3');
    used += e.Checked ? '1' : '0';
  }
}

std::vector<std::string> MonitorFileLines(std::string_view text) {
  std::vector<std::string> out;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      // The test for an empty word keeps a run of blanks from producing empty entries.
      if (!word.empty()) out.push_back(UpperCase(word));
      word.clear();
    } else {
      word += c;
    }
  }
  // The last word has no blank after it to push it out.
  if (!word.empty()) out.push_back(UpperCase(word));
  return out;
}

std::string MonitorFileFromLines(const std::vector<std::string>& lines) {
  std::string s;
  // A blank line leaves an extra space inside the text, which MonitorFileLines skips when it reads
  // the text back.
  for (const auto& l : lines) s += Trim(l) + " ";
  return Trim(s);
}

// Characters after the sixth are ignored. The outputs are written before the range test, so
// "246000" returns false yet leaves h at 24 and m at 60; use them only after true.
bool ParseSettingTime(std::string_view t, int& h, int& m, int& s) {
  if (t.size() < 6) return false;
  // The cast matters because isdigit is undefined for a negative char value.
  for (size_t i = 0; i < 6; ++i)
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
  h = (t[0] - '0') * 10 + (t[1] - '0');
  m = (t[2] - '0') * 10 + (t[3] - '0');
  s = (t[4] - '0') * 10 + (t[5] - '0');
  return h < 24 && m < 60 && s < 60;
}
