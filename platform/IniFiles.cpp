#include "platform/IniFiles.h"

#include <cerrno>
#include <cstring>

#include "platform/detail/FileText.h"

using namespace platform_detail;

namespace {

// One line of the file without its line end, and the line end it had ("" for a last line
// without one).
struct Line {
  std::string text;
  std::string eol;
};

enum class Kind { Other, Section, Key };

struct Parsed {
  Kind kind = Kind::Other;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // key value, trimmed (quotes still on)
  size_t valueStart = 0;   // offset in the line where the value text begins
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Whether Classify would make the line a section header (its first non-blank is "["), without
// reading the rest of it: the searches skip key lines by this.
bool IsSectionLine(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  return i < text.size() && text[i] == '[';
}

Parsed Classify(std::string_view text) {
  Parsed p;
  std::string_view t = TrimBlanks(text);
  if (t.empty() || t[0] == ';' || t[0] == '#') return p;
  if (t[0] == '[') {
    size_t close = t.find(']');
    p.kind = Kind::Section;
    p.name = TrimBlanks(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    return p;
  }
  size_t eq = text.find('=');
  if (eq == std::string_view::npos) return p;
  std::string_view name = TrimBlanks(text.substr(0, eq));
  if (name.empty()) return p;
  p.kind = Kind::Key;
  p.name = name;
  size_t vs = eq + 1;
  while (vs < text.size() && (text[vs] == ' ' || text[vs] == '\t')) ++vs;
  p.valueStart = vs;
  p.value = TrimBlanks(text.substr(vs));
  return p;
}

std::string Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  return std::string(v);
}

// Names and values are single-line: a line break inside one would add lines of its own to the
// file (new keys, new sections), so they become blanks.
std::string OneLine(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

}  // namespace

struct TCustomIniFile::Doc {
  std::vector<Line> lines;
  std::string defaultEol = "\n";
  bool bom = false;
  bool unreadable = false;  // the file exists but could not be read: never overwrite it
  FileIdentity identity;

  void Load(const std::string& fileName) {
    lines.clear();
    bom = false;
    unreadable = false;
    defaultEol = "\n";
    std::string data;
    int err = 0;
    identity = ReadWholeFile(fileName, data, err);
    if (err && err != ENOENT) unreadable = true;
    if (data.size() >= 3 && data.compare(0, 3, "\xEF\xBB\xBF") == 0) {
      bom = true;
      data.erase(0, 3);
    }
    bool eolSeen = false;
    size_t i = 0;
    while (i < data.size()) {
      size_t nl = data.find('\n', i);
      Line line;
      if (nl == std::string::npos) {
        line.text = data.substr(i);
        i = data.size();
      } else {
        size_t end = nl;
        if (end > i && data[end - 1] == '\r') --end;
        line.text = data.substr(i, end - i);
        line.eol = data.substr(end, nl + 1 - end);
        i = nl + 1;
        if (!eolSeen) {
          defaultEol = line.eol;
          eolSeen = true;
        }
      }
      lines.push_back(std::move(line));
    }
  }

  std::string Serialize() const {
    std::string out;
    if (bom) out = "\xEF\xBB\xBF";
    for (const auto& l : lines) {
      out += l.text;
      out += l.eol;
    }
    return out;
  }

  // Index of the first header of section, or -1.
  int FindSection(std::string_view section) const {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (!IsSectionLine(lines[i].text)) continue;
      Parsed p = Classify(lines[i].text);
      if (p.kind == Kind::Section && EqualsNoCase(p.name, section)) return static_cast<int>(i);
    }
    return -1;
  }

  // One past the last line of the section whose header is at hdr.
  size_t SectionEnd(int hdr) const {
    size_t i = static_cast<size_t>(hdr) + 1;
    while (i < lines.size() && !IsSectionLine(lines[i].text)) ++i;
    return i;
  }

  int FindKey(std::string_view section, std::string_view ident) const {
    int hdr = FindSection(section);
    if (hdr < 0) return -1;
    size_t end = SectionEnd(hdr);
    for (size_t i = static_cast<size_t>(hdr) + 1; i < end; ++i) {
      Parsed p = Classify(lines[i].text);
      if (p.kind == Kind::Key && EqualsNoCase(p.name, ident)) return static_cast<int>(i);
    }
    return -1;
  }

  // Inserts a line at index, giving the line before it a line end when it had none.
  void InsertLine(size_t index, std::string text) {
    if (index > 0 && lines[index - 1].eol.empty()) lines[index - 1].eol = defaultEol;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(index), Line{std::move(text), defaultEol});
  }
};

TCustomIniFile::TCustomIniFile(const std::string& fileName, bool writeThrough, mode_t rights)
    : fileName_(fileName), writeThrough_(writeThrough), rights_(rights), doc_(std::make_unique<Doc>()) {
  doc_->Load(fileName_);
}

TCustomIniFile::~TCustomIniFile() = default;

void TCustomIniFile::Refresh() const {
  if (!writeThrough_) return;
  if (doc_->identity == StatIdentity(fileName_)) return;
  doc_->Load(fileName_);
}

void TCustomIniFile::Changed() {
  if (writeThrough_) WriteOut();
}

void TCustomIniFile::WriteOut() {
  if (doc_->unreadable || !ReplaceFileText(fileName_, doc_->Serialize(), rights_))
    throw EIniFileException("Unable to write to " + fileName_);
  doc_->identity = StatIdentity(fileName_);
}

void TCustomIniFile::UpdateFile() {}

void TMemIniFile::UpdateFile() {
  // Always written, as the class library does: UpdateFile is the moment the file is made.
  WriteOut();
}

bool TCustomIniFile::SectionExists(const std::string& section) const {
  Refresh();
  return doc_->FindSection(section) >= 0;
}

bool TCustomIniFile::ValueExists(const std::string& section, const std::string& ident) const {
  Refresh();
  return doc_->FindKey(section, ident) >= 0;
}

std::string TCustomIniFile::ReadString(const std::string& section, const std::string& ident, const std::string& def) const {
  Refresh();
  int k = doc_->FindKey(section, ident);
  if (k < 0) return def;
  return Unquote(Classify(doc_->lines[static_cast<size_t>(k)].text).value);
}

void TCustomIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
  Refresh();
  std::string sec = OneLine(section), key = OneLine(ident), val = OneLine(value);
  Doc& d = *doc_;
  int hdr = d.FindSection(sec);
  if (hdr < 0) {
    // A new section goes to the end, after a blank line when the file has content.
    if (!d.lines.empty() && !TrimBlanks(d.lines.back().text).empty()) d.InsertLine(d.lines.size(), "");
    d.InsertLine(d.lines.size(), "[" + sec + "]");
    d.InsertLine(d.lines.size(), key + "=" + val);
  } else {
    int k = d.FindKey(sec, key);
    if (k >= 0) {
      // In place: the key's spelling and the spacing before the value stay.
      Line& line = d.lines[static_cast<size_t>(k)];
      Parsed p = Classify(line.text);
      line.text = line.text.substr(0, p.valueStart) + val;
    } else {
      size_t end = d.SectionEnd(hdr);
      size_t at = static_cast<size_t>(hdr) + 1;
      for (size_t i = at; i < end; ++i)
        if (Classify(d.lines[i].text).kind == Kind::Key) at = i + 1;
      d.InsertLine(at, key + "=" + val);
    }
  }
  Changed();
}

int32_t TCustomIniFile::ReadInteger(const std::string& section, const std::string& ident, int32_t def) const {
  return StrToIntDef(ReadString(section, ident, ""), def);
}

void TCustomIniFile::WriteInteger(const std::string& section, const std::string& ident, int32_t value) {
  WriteString(section, ident, std::to_string(value));
}

int64_t TCustomIniFile::ReadInt64(const std::string& section, const std::string& ident, int64_t def) const {
  return StrToInt64Def(ReadString(section, ident, ""), def);
}

void TCustomIniFile::WriteInt64(const std::string& section, const std::string& ident, int64_t value) {
  WriteString(section, ident, std::to_string(value));
}

bool TCustomIniFile::ReadBool(const std::string& section, const std::string& ident, bool def) const {
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

double TCustomIniFile::ReadFloat(const std::string& section, const std::string& ident, double def) const {
  double v;
  return TryStrToFloat(ReadString(section, ident, ""), v) ? v : def;
}

void TCustomIniFile::WriteFloat(const std::string& section, const std::string& ident, double value) {
  WriteString(section, ident, FloatToStr(value));
}

TDateTime TCustomIniFile::ReadDateTime(const std::string& section, const std::string& ident, TDateTime def) const {
  TDateTime v;
  return TryStrToDateTime(ReadString(section, ident, ""), v) ? v : def;
}

void TCustomIniFile::WriteDateTime(const std::string& section, const std::string& ident, TDateTime value) {
  WriteString(section, ident, DateTimeToStr(value));
}

std::vector<std::string> TCustomIniFile::ReadSection(const std::string& section) const {
  Refresh();
  std::vector<std::string> keys;
  int hdr = doc_->FindSection(section);
  if (hdr < 0) return keys;
  size_t end = doc_->SectionEnd(hdr);
  for (size_t i = static_cast<size_t>(hdr) + 1; i < end; ++i) {
    Parsed p = Classify(doc_->lines[i].text);
    if (p.kind != Kind::Key) continue;
    bool seen = false;
    for (const auto& k : keys) seen = seen || EqualsNoCase(k, p.name);
    if (!seen) keys.emplace_back(p.name);
  }
  return keys;
}

std::vector<std::string> TCustomIniFile::ReadSections() const {
  Refresh();
  std::vector<std::string> names;
  for (const auto& l : doc_->lines) {
    Parsed p = Classify(l.text);
    if (p.kind != Kind::Section) continue;
    bool seen = false;
    for (const auto& n : names) seen = seen || EqualsNoCase(n, p.name);
    if (!seen) names.emplace_back(p.name);
  }
  return names;
}

std::vector<std::string> TCustomIniFile::ReadSectionValues(const std::string& section) const {
  std::vector<std::string> out;
  for (const auto& k : ReadSection(section)) out.push_back(k + "=" + ReadString(section, k, ""));
  return out;
}

void TCustomIniFile::EraseSection(const std::string& section) {
  Refresh();
  Doc& d = *doc_;
  bool removed = false;
  for (int hdr = d.FindSection(section); hdr >= 0; hdr = d.FindSection(section)) {
    size_t end = d.SectionEnd(hdr);
    d.lines.erase(d.lines.begin() + hdr, d.lines.begin() + static_cast<std::ptrdiff_t>(end));
    removed = true;
  }
  if (removed) Changed();
}

void TCustomIniFile::DeleteKey(const std::string& section, const std::string& ident) {
  Refresh();
  Doc& d = *doc_;
  bool removed = false;
  for (int k = d.FindKey(section, ident); k >= 0; k = d.FindKey(section, ident)) {
    d.lines.erase(d.lines.begin() + k);
    removed = true;
  }
  if (removed) Changed();
}
