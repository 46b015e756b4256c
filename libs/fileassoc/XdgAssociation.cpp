#include "libs/fileassoc/XdgAssociation.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "platform/detail/FileText.h"

namespace {

constexpr const char* kEntryPrefix = "tiemark-";
constexpr const char* kVerbKey = "X-Tiemark-Verb";
constexpr const char* kDefaultGroup = "Default Applications";
constexpr const char* kAddedGroup = "Added Associations";
constexpr DWORD kToolTimeoutMs = 20000;

std::string WithSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

// An XDG base folder: the variable when it holds an absolute path, else the folder below home.
std::string BaseDir(const char* variable, const char* belowHome) {
  const char* v = std::getenv(variable);
  if (v && v[0] == '/') return WithSlash(v);
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return {};
  return WithSlash(home) + belowHome;
}

std::string DataHome() { return BaseDir("XDG_DATA_HOME", ".local/share/"); }
std::string ConfigHome() { return BaseDir("XDG_CONFIG_HOME", ".config/"); }
std::string ApplicationsDir() { return DataHome() + "applications/"; }
std::string MimeAppsFile() { return ConfigHome() + "mimeapps.list"; }

std::vector<std::string> DataDirs() {
  std::vector<std::string> dirs;
  const char* v = std::getenv("XDG_DATA_DIRS");
  std::string list = v && *v ? v : "/usr/local/share:/usr/share";
  size_t i = 0;
  while (i <= list.size()) {
    size_t j = list.find(':', i);
    if (j == std::string::npos) j = list.size();
    std::string d = list.substr(i, j - i);
    if (!d.empty() && d[0] == '/') dirs.push_back(WithSlash(d));
    i = j + 1;
  }
  return dirs;
}

std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i <= text.size()) {
    size_t j = text.find(sep, i);
    if (j == std::string::npos) j = text.size();
    out.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

std::string ReadText(const std::string& path) {
  std::string text;
  int err = 0;
  platform_detail::ReadWholeFile(path, text, err);
  return text;
}

bool WriteText(const std::string& path, const std::string& text) {
  if (!ForceDirectories(ExtractFilePath(path))) return false;
  return platform_detail::ReplaceFileText(path, text, 0644);
}

// Runs one of the desktop's cache tools when it is installed.
void RunTool(const std::string& tool, const std::string& folder) {
  TProcessOptions options;
  options.Wait = true;
  options.WaitTimeoutMs = kToolTimeoutMs;
  StartProcess(tool, {folder}, options);
}

// The extension without its leading "." in lower case: "tar.gz".
std::string ExtensionKey(const std::string& ext) { return LowerCase(ext.substr(1)); }

// The type this library defines for an extension the MIME database does not know.
std::string OwnMimeType(const std::string& ext) { return "application/x-extension-" + ExtensionKey(ext); }
std::string OwnMimePackage(const std::string& ext) {
  return DataHome() + "mime/packages/" + kEntryPrefix + ExtensionKey(ext) + ".xml";
}

// The type a globs2 file ("weight:type:glob[:flags]") gives "*<ext>", the highest weight first.
std::string GlobType(const std::string& globs2, const std::string& ext) {
  const std::string pattern = "*" + ext;
  std::string best;
  int bestWeight = -1;
  for (const std::string& line : Split(globs2, '\n')) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = Split(line, ':');
    if (f.size() < 3) continue;
    bool caseSensitive = f.size() > 3 && f[3].find("cs") != std::string::npos;
    bool match = caseSensitive ? f[2] == pattern : SameText(f[2], pattern);
    int weight = std::atoi(f[0].c_str());
    if (match && weight > bestWeight) {
      best = f[1];
      bestWeight = weight;
    }
  }
  return best;
}

uint32_t Fnv1a(const std::string& s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

// "tiemark-<program's name>-<hash of program and verb>.desktop".
std::string EntryId(const std::string& program, const std::string& verb) {
  std::string name = ExtractFileName(program);
  std::string part;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    part += ok ? c : '_';
    if (part.size() >= 40) break;
  }
  char hash[9];
  std::snprintf(hash, sizeof hash, "%08x", Fnv1a(program + "\n" + LowerCase(verb)));
  return kEntryPrefix + part + "-" + hash + ".desktop";
}

// A desktop entry's string value: backslashes and line breaks escaped.
std::string EntryString(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

// The program as the first word of an Exec value: quoted when it holds a reserved character,
// with the quoting's own escapes; "%" doubled.
std::string ExecProgram(const std::string& program) {
  const std::string reserved = " \t\"'\\><~|&;$*?#()`=";
  bool quote = program.find_first_of(reserved) != std::string::npos;
  std::string word;
  for (char c : program) {
    if (c == '%') word += "%%";
    else if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) word += std::string("\\") + c;
    else word += c;
  }
  return EntryString(quote ? "\"" + word + "\"" : word);
}

struct TEntry {
  std::vector<std::string> Lines;
  int MimeLine = -1;
  std::vector<std::string> Types;
  std::string Verb;
};

TEntry ParseEntry(const std::string& text) {
  TEntry e;
  e.Lines = Split(text, '\n');
  if (!e.Lines.empty() && e.Lines.back().empty()) e.Lines.pop_back();
  for (size_t i = 0; i < e.Lines.size(); ++i) {
    const std::string& l = e.Lines[i];
    if (l.rfind("MimeType=", 0) == 0) {
      e.MimeLine = static_cast<int>(i);
      for (const std::string& t : Split(l.substr(9), ';'))
        if (!t.empty()) e.Types.push_back(t);
    } else if (l.rfind(std::string(kVerbKey) + "=", 0) == 0) {
      e.Verb = l.substr(std::string(kVerbKey).size() + 1);
    }
  }
  return e;
}

std::string JoinList(const std::vector<std::string>& items) {
  std::string s;
  for (const auto& i : items) s += i + ";";
  return s;
}

std::string EntryText(const TEntry& e) {
  std::string out;
  for (size_t i = 0; i < e.Lines.size(); ++i)
    out += (static_cast<int>(i) == e.MimeLine ? "MimeType=" + JoinList(e.Types) : e.Lines[i]) + "\n";
  return out;
}

bool HasType(const std::vector<std::string>& types, const std::string& type) {
  for (const auto& t : types)
    if (SameText(t, type)) return true;
  return false;
}

// Changes the list of desktop entries for type in one group of a mimeapps.list text, keeping
// every other line as it stands.
std::string EditAppList(const std::string& text, const std::string& group,
                        const std::string& type, const std::function<void(std::vector<std::string>&)>& change) {
  std::vector<std::string> lines = Split(text, '\n');
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  const std::string header = "[" + group + "]";
  int start = -1, end = static_cast<int>(lines.size()), found = -1;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    const std::string l = Trim(lines[i]);
    if (start < 0) {
      if (l == header) start = i;
      continue;
    }
    if (!l.empty() && l[0] == '[') {
      end = i;
      break;
    }
    size_t eq = l.find('=');
    if (found < 0 && eq != std::string::npos && SameText(Trim(l.substr(0, eq)), type)) found = i;
  }
  std::vector<std::string> apps;
  if (found >= 0)
    for (const std::string& a : Split(lines[found].substr(lines[found].find('=') + 1), ';'))
      if (!Trim(a).empty()) apps.push_back(Trim(a));
  change(apps);
  const std::string line = type + "=" + JoinList(apps);
  if (found >= 0) {
    if (apps.empty()) lines.erase(lines.begin() + found);
    else lines[found] = line;
  } else if (!apps.empty()) {
    if (start < 0) {
      if (!lines.empty() && !Trim(lines.back()).empty()) lines.push_back("");
      lines.push_back(header);
      lines.push_back(line);
    } else {
      int at = end;
      while (at > start + 1 && Trim(lines[at - 1]).empty()) --at;
      lines.insert(lines.begin() + at, line);
    }
  }
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

void RemoveApp(std::vector<std::string>& apps, const std::string& id) {
  for (size_t i = 0; i < apps.size();)
    if (apps[i] == id) apps.erase(apps.begin() + static_cast<std::ptrdiff_t>(i));
    else ++i;
}

// Writes text to path unless it already holds it.
bool Store(const std::string& path, const std::string& before, const std::string& after, bool& changed) {
  if (before == after) return true;
  changed = true;
  return WriteText(path, after);
}

bool DefineOwnType(const std::string& ext) {
  const std::string type = OwnMimeType(ext);
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"" + type + "\">\n"
      "    <comment>" + UpperCase(ExtensionKey(ext)) + " file</comment>\n"
      "    <glob pattern=\"*." + ExtensionKey(ext) + "\"/>\n"
      "  </mime-type>\n"
      "</mime-info>\n";
  if (!WriteText(OwnMimePackage(ext), text)) return false;
  RunTool("update-mime-database", DataHome() + "mime");
  return true;
}

}  // namespace

bool IsAssociableExtension(const std::string& ext) {
  if (ext.size() < 2 || ext[0] != '.') return false;
  for (size_t i = 1; i < ext.size(); ++i) {
    char c = ext[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '+' || c == '-' || c == '~';
    if (!ok) return false;
  }
  return true;
}

std::string DesktopMimeType(const std::string& ext) {
  if (!IsAssociableExtension(ext)) return {};
  if (FileExists(OwnMimePackage(ext))) return OwnMimeType(ext);
  std::vector<std::string> dirs = {DataHome()};
  for (const auto& d : DataDirs()) dirs.push_back(d);
  for (const auto& d : dirs) {
    if (d.empty()) continue;
    std::string type = GlobType(ReadText(d + "mime/globs2"), ext);
    if (!type.empty()) return type;
  }
  return {};
}

bool AddDesktopAssociation(const std::string& ext, const std::string& program, const std::string& verb,
                           bool makeDefault) {
  if (DataHome().empty() || ConfigHome().empty()) return false;
  std::string type = DesktopMimeType(ext);
  if (type.empty()) {
    if (!DefineOwnType(ext)) return false;
    type = OwnMimeType(ext);
  }
  const std::string id = EntryId(program, verb);
  const std::string path = ApplicationsDir() + id;
  const std::string before = ReadText(path);
  TEntry entry = ParseEntry(before);
  if (entry.MimeLine < 0 || !SameText(entry.Verb, verb)) {
    // A new entry (or one that is not in the shape this library writes): written afresh.
    std::string name = SameText(verb, "open") ? ExtractFileName(program) : verb;
    entry = ParseEntry("[Desktop Entry]\nType=Application\nName=" + EntryString(name) + "\nExec=" +
                       ExecProgram(program) + " %f\nNoDisplay=true\nMimeType=\n" + kVerbKey + "=" +
                       EntryString(verb) + "\n");
  }
  if (!HasType(entry.Types, type)) entry.Types.push_back(type);
  bool changed = false;
  if (!Store(path, before, EntryText(entry), changed)) return false;

  const std::string listBefore = ReadText(MimeAppsFile());
  auto toFront = [&id](std::vector<std::string>& apps) {
    RemoveApp(apps, id);
    apps.insert(apps.begin(), id);
  };
  std::string list = EditAppList(listBefore, kAddedGroup, type, toFront);
  if (makeDefault) list = EditAppList(list, kDefaultGroup, type, toFront);
  if (!Store(MimeAppsFile(), listBefore, list, changed)) return false;
  if (changed) RunTool("update-desktop-database", ApplicationsDir());
  return true;
}

bool RemoveDesktopAssociation(const std::string& ext, const std::string& verb) {
  const std::string type = DesktopMimeType(ext);
  if (type.empty() || DataHome().empty() || ConfigHome().empty()) return true;
  bool changed = false;
  const std::string listBefore = ReadText(MimeAppsFile());
  std::string list = listBefore;
  bool typeStillUsed = false;
  for (const std::string& name : FindFiles(ApplicationsDir(), std::string(kEntryPrefix) + "*.desktop")) {
    const std::string path = ApplicationsDir() + name;
    const std::string before = ReadText(path);
    TEntry entry = ParseEntry(before);
    if (!HasType(entry.Types, type)) continue;
    if (!SameText(entry.Verb, verb)) {
      typeStillUsed = true;
      continue;
    }
    for (size_t i = 0; i < entry.Types.size();)
      if (SameText(entry.Types[i], type)) entry.Types.erase(entry.Types.begin() + static_cast<std::ptrdiff_t>(i));
      else ++i;
    if (entry.Types.empty()) {
      if (!DeleteFile(path)) return false;
      changed = true;
    } else if (!Store(path, before, EntryText(entry), changed)) {
      return false;
    }
    auto drop = [&name](std::vector<std::string>& apps) { RemoveApp(apps, name); };
    list = EditAppList(list, kAddedGroup, type, drop);
    list = EditAppList(list, kDefaultGroup, type, drop);
  }
  if (!Store(MimeAppsFile(), listBefore, list, changed)) return false;
  if (!typeStillUsed && FileExists(OwnMimePackage(ext))) {
    if (!DeleteFile(OwnMimePackage(ext))) return false;
    RunTool("update-mime-database", DataHome() + "mime");
  }
  if (changed) RunTool("update-desktop-database", ApplicationsDir());
  return true;
}
