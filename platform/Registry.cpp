#include "platform/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Files.h"
#include "platform/detail/FileText.h"

using namespace platform_detail;

// The store is a text file of sections, one per key, holding one line per value:
//
//   [HKEY_CURRENT_USER\Software\Strevant\settings]
//   "SaveTo"=sz:"/home/user/Documents/Strevant/"
//   "MaxJobs"=dword:00000005
//   "Columns"=hex:01,ff,20
//   @=sz:"the key's default value"
//
// Texts are quoted with \\, \", \n, \r, \t and \xHH escapes for control characters; other bytes
// (UTF-8) stand as they are. Writers replace the file by rename while they hold the lock file,
// so readers always see a whole file and need no lock.

namespace {

struct Value {
  std::string name;
  TRegDataType type = rdUnknown;
  std::string data;  // text, raw bytes, or the integer's decimal text
};

struct Key {
  std::string path;  // root name + "\" + subkey path
  std::vector<Value> values;
};

struct Store {
  std::vector<Key> keys;

  Key* Find(std::string_view path) {
    for (auto& k : keys)
      if (EqualsNoCase(k.path, path)) return &k;
    return nullptr;
  }
  const Key* Find(std::string_view path) const { return const_cast<Store*>(this)->Find(path); }

  // True when path was created or has subkeys.
  bool Exists(std::string_view path) const {
    if (path.find('\\') == std::string_view::npos) return true;  // a root
    for (const auto& k : keys) {
      if (EqualsNoCase(k.path, path)) return true;
      if (k.path.size() > path.size() && k.path[path.size()] == '\\' && EqualsNoCase(std::string_view(k.path).substr(0, path.size()), path))
        return true;
    }
    return false;
  }

  // Creates path and its parents (below the root) as needed.
  Key& Create(const std::string& path) {
    size_t pos = path.find('\\');
    while (pos != std::string::npos) {
      size_t next = path.find('\\', pos + 1);
      std::string part = path.substr(0, next);
      if (next != std::string::npos && !Find(part)) keys.push_back(Key{part, {}});
      pos = next;
    }
    if (Key* k = Find(path)) return *k;
    keys.push_back(Key{path, {}});
    return keys.back();
  }
};

const char* RootName(HKEY root) {
  switch (root) {
    case HKEY_CURRENT_USER: return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
    case HKEY_CLASSES_ROOT: return "HKEY_CLASSES_ROOT";
    default: return nullptr;
  }
}

std::string Quote(std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20 || u == 0x7F) {
          out += "\\x";
          out += hex[u >> 4];
          out += hex[u & 15];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text at s[i]; i moves past the closing quote. False when malformed.
bool Unquote(std::string_view s, size_t& i, std::string& out) {
  out.clear();
  if (i >= s.size() || s[i] != '"') return false;
  ++i;
  while (i < s.size()) {
    char c = s[i++];
    if (c == '"') return true;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (i >= s.size()) return false;
    char e = s[i++];
    switch (e) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x': {
        if (i + 2 > s.size()) return false;
        int h = HexDigit(s[i]), l = HexDigit(s[i + 1]);
        if (h < 0 || l < 0) return false;
        out += static_cast<char>(h * 16 + l);
        i += 2;
        break;
      }
      default: out += e; break;
    }
  }
  return false;
}

bool ParseValueLine(std::string_view line, Value& v) {
  size_t i = 0;
  if (line.empty()) return false;
  if (line[0] == '@') {
    v.name.clear();
    i = 1;
  } else if (!Unquote(line, i, v.name)) {
    return false;
  }
  if (i >= line.size() || line[i] != '=') return false;
  ++i;
  size_t colon = line.find(':', i);
  if (colon == std::string_view::npos) return false;
  std::string_view type = line.substr(i, colon - i);
  std::string_view payload = line.substr(colon + 1);
  if (type == "sz" || type == "expand") {
    size_t j = 0;
    if (!Unquote(payload, j, v.data)) return false;
    v.type = type == "sz" ? rdString : rdExpandString;
    return true;
  }
  if (type == "dword") {
    if (payload.empty() || payload.size() > 8) return false;
    uint32_t x = 0;
    for (char c : payload) {
      int d = HexDigit(c);
      if (d < 0) return false;
      x = x * 16 + static_cast<uint32_t>(d);
    }
    v.type = rdInteger;
    v.data = std::to_string(static_cast<int32_t>(x));
    return true;
  }
  if (type == "hex") {
    v.type = rdBinary;
    v.data.clear();
    size_t j = 0;
    while (j < payload.size()) {
      if (j + 2 > payload.size()) return false;
      int h = HexDigit(payload[j]), l = HexDigit(payload[j + 1]);
      if (h < 0 || l < 0) return false;
      v.data += static_cast<char>(h * 16 + l);
      j += 2;
      if (j < payload.size()) {
        if (payload[j] != ',') return false;
        ++j;
      }
    }
    return true;
  }
  return false;
}

std::string TrimLine(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

Store Parse(const std::string& text) {
  Store st;
  Key* cur = nullptr;
  size_t i = 0;
  while (i < text.size()) {
    size_t nl = text.find('\n', i);
    if (nl == std::string::npos) nl = text.size();
    std::string line = TrimLine(std::string_view(text).substr(i, nl - i));
    i = nl + 1;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      size_t close = line.rfind(']');
      std::string path = line.substr(1, close == std::string::npos || close == 0 ? std::string::npos : close - 1);
      cur = st.Find(path);
      if (!cur) {
        st.keys.push_back(Key{path, {}});
        cur = &st.keys.back();
      }
      continue;
    }
    Value v;
    if (!cur || !ParseValueLine(line, v)) continue;
    bool replaced = false;
    for (auto& old : cur->values)
      if (EqualsNoCase(old.name, v.name)) {
        old = v;  // the last of duplicate lines wins
        replaced = true;
      }
    if (!replaced) cur->values.push_back(std::move(v));
  }
  return st;
}

std::string Serialize(const Store& st) {
  static const char hex[] = "0123456789abcdef";
  std::string out = "; Strevant settings store. Written by the programs while they run.\n";
  for (const auto& k : st.keys) {
    out += "\n[" + k.path + "]\n";
    for (const auto& v : k.values) {
      out += v.name.empty() ? std::string("@") : Quote(v.name);
      out += '=';
      switch (v.type) {
        case rdString: out += "sz:" + Quote(v.data); break;
        case rdExpandString: out += "expand:" + Quote(v.data); break;
        case rdInteger: {
          auto x = static_cast<uint32_t>(std::stol(v.data));
          char buf[16];
          snprintf(buf, sizeof buf, "%08x", x);
          out += "dword:";
          out += buf;
          break;
        }
        default: {
          out += "hex:";
          for (size_t j = 0; j < v.data.size(); ++j) {
            auto u = static_cast<unsigned char>(v.data[j]);
            if (j) out += ',';
            out += hex[u >> 4];
            out += hex[u & 15];
          }
        }
      }
      out += '\n';
    }
  }
  return out;
}

Store LoadStore() {
  std::string text;
  int err = 0;
  ReadWholeFile(TRegistry::StoreFileName(), text, err);
  return Parse(text);
}

// Holds the store's lock file exclusively for one reload-change-write.
class WriteLock {
 public:
  WriteLock() {
    std::string dir = ConfigDir();
    ForceDirectories(dir, 0700);
    std::string path = dir + "registry.ini.lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~WriteLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Runs change on the current store under the lock and writes the result when change returns
// true. False when the store could not be locked or written.
template <typename F>
bool Modify(F&& change) {
  WriteLock lock;
  if (!lock.Held()) return false;
  Store st = LoadStore();
  if (!change(st)) return true;
  return ReplaceFileText(TRegistry::StoreFileName(), Serialize(st), 0600);
}

bool ValidKeyPath(std::string_view path) {
  for (char c : path) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;  // a line break would end the section line
  }
  return true;
}

}  // namespace

std::string TRegistry::StoreFileName() { return ConfigDir() + "registry.ini"; }

void TRegistry::SetRootKey(HKEY root) {
  if (!RootName(root)) throw ERegistryException("Invalid root key");
  CloseKey();
  root_ = root;
}

// The full store path of key (root name first), or "" when key is not a valid path.
std::string TRegistry::Resolve(const std::string& key) const {
  const char* rootName = RootName(root_);
  if (!rootName || !ValidKeyPath(key)) return {};
  std::string full = rootName;
  auto append = [&full](std::string_view rel) {
    size_t i = 0;
    while (i <= rel.size()) {
      size_t j = rel.find('\\', i);
      if (j == std::string_view::npos) j = rel.size();
      if (j > i) {
        full += '\\';
        full += rel.substr(i, j - i);
      }
      i = j + 1;
    }
  };
  bool absolute = !key.empty() && key[0] == '\\';
  if (!absolute && open_) append(path_);
  append(key);
  return full;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  std::string full = Resolve(key);
  if (full.empty()) return false;
  if (!LoadStore().Exists(full)) {
    if (!canCreate) return false;
    bool made = Modify([&full](Store& st) {
      st.Create(full);
      return true;
    });
    if (!made) return false;
  }
  const char* rootName = RootName(root_);
  path_ = full.size() > strlen(rootName) ? full.substr(strlen(rootName) + 1) : std::string();
  open_ = true;
  readOnly_ = false;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
  std::string full = Resolve(key);
  if (full.empty() || !LoadStore().Exists(full)) return false;
  const char* rootName = RootName(root_);
  path_ = full.size() > strlen(rootName) ? full.substr(strlen(rootName) + 1) : std::string();
  open_ = true;
  readOnly_ = true;
  return true;
}

void TRegistry::CloseKey() {
  path_.clear();
  open_ = false;
  readOnly_ = false;
}

bool TRegistry::KeyExists(const std::string& key) const {
  std::string full = Resolve(key);
  return !full.empty() && LoadStore().Exists(full);
}

bool TRegistry::DeleteKey(const std::string& key) {
  std::string full = Resolve(key);
  if (full.empty() || full.find('\\') == std::string::npos) return false;  // never a whole root
  bool existed = false;
  bool ok = Modify([&](Store& st) {
    std::vector<Key> kept;
    for (auto& k : st.keys) {
      bool below = EqualsNoCase(k.path, full) ||
                   (k.path.size() > full.size() && k.path[full.size()] == '\\' &&
                    EqualsNoCase(std::string_view(k.path).substr(0, full.size()), full));
      if (below) existed = true;
      else kept.push_back(std::move(k));
    }
    st.keys = std::move(kept);
    return existed;
  });
  return ok && existed;
}

std::vector<std::string> TRegistry::GetKeyNames() const {
  std::string full = Resolve("");
  std::vector<std::string> names;
  if (full.empty()) return names;
  Store st = LoadStore();
  for (const auto& k : st.keys) {
    if (k.path.size() <= full.size() + 1 || k.path[full.size()] != '\\' ||
        !EqualsNoCase(std::string_view(k.path).substr(0, full.size()), full))
      continue;
    std::string rest = k.path.substr(full.size() + 1);
    std::string child = rest.substr(0, rest.find('\\'));
    bool seen = false;
    for (const auto& n : names) seen = seen || EqualsNoCase(n, child);
    if (!seen) names.push_back(child);
  }
  return names;
}

std::vector<std::string> TRegistry::GetValueNames() const {
  std::vector<std::string> names;
  Store st = LoadStore();
  if (const Key* k = st.Find(Resolve("")))
    for (const auto& v : k->values) names.push_back(v.name);
  return names;
}

namespace {

// The value of the open key, copied out of a fresh load; false when absent.
bool FindValue(const std::string& keyPath, const std::string& name, Value& out) {
  Store st = LoadStore();
  const Key* k = st.Find(keyPath);
  if (!k) return false;
  for (const auto& v : k->values)
    if (EqualsNoCase(v.name, name)) {
      out = v;
      return true;
    }
  return false;
}

[[noreturn]] void InvalidType(const std::string& name) { throw ERegistryException("Invalid data type for '" + name + "'"); }
[[noreturn]] void GetFailed(const std::string& name) { throw ERegistryException("Failed to get data for '" + name + "'"); }

}  // namespace

bool TRegistry::ValueExists(const std::string& name) const {
  Value v;
  return FindValue(Resolve(""), name, v);
}

TRegDataType TRegistry::GetDataType(const std::string& name) const {
  Value v;
  return FindValue(Resolve(""), name, v) ? v.type : rdUnknown;
}

int64_t TRegistry::GetDataSize(const std::string& name) const {
  Value v;
  if (!FindValue(Resolve(""), name, v)) return -1;
  switch (v.type) {
    case rdString:
    case rdExpandString: return static_cast<int64_t>(v.data.size()) + 1;  // with the terminating zero
    case rdInteger: return 4;
    default: return static_cast<int64_t>(v.data.size());
  }
}

bool TRegistry::DeleteValue(const std::string& name) {
  if (readOnly_) return false;
  std::string full = Resolve("");
  bool existed = false;
  bool ok = Modify([&](Store& st) {
    Key* k = st.Find(full);
    if (!k) return false;
    for (size_t i = 0; i < k->values.size(); ++i)
      if (EqualsNoCase(k->values[i].name, name)) {
        k->values.erase(k->values.begin() + static_cast<std::ptrdiff_t>(i));
        existed = true;
        break;
      }
    return existed;
  });
  return ok && existed;
}

void TRegistry::CheckWritable(const std::string& name) const {
  if (readOnly_ || Resolve("").empty()) throw ERegistryException("Failed to set data for '" + name + "'");
}

namespace {

void PutValue(const std::string& keyPath, const std::string& name, TRegDataType type, std::string data) {
  bool ok = Modify([&](Store& st) {
    Key& k = st.Create(keyPath);
    for (auto& v : k.values)
      if (EqualsNoCase(v.name, name)) {
        v.type = type;
        v.data = data;
        return true;
      }
    k.values.push_back(Value{name, type, data});
    return true;
  });
  if (!ok) throw ERegistryException("Failed to set data for '" + name + "'");
}

}  // namespace

std::string TRegistry::ReadString(const std::string& name) const {
  Value v;
  if (!FindValue(Resolve(""), name, v)) return {};
  if (v.type != rdString && v.type != rdExpandString) InvalidType(name);
  return v.data;
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  CheckWritable(name);
  PutValue(Resolve(""), name, rdString, value);
}

void TRegistry::WriteExpandString(const std::string& name, const std::string& value) {
  CheckWritable(name);
  PutValue(Resolve(""), name, rdExpandString, value);
}

int32_t TRegistry::ReadInteger(const std::string& name) const {
  Value v;
  if (!FindValue(Resolve(""), name, v)) GetFailed(name);
  if (v.type != rdInteger) InvalidType(name);
  return static_cast<int32_t>(std::stol(v.data));
}

void TRegistry::WriteInteger(const std::string& name, int32_t value) {
  CheckWritable(name);
  PutValue(Resolve(""), name, rdInteger, std::to_string(value));
}

int64_t TRegistry::ReadBinaryData(const std::string& name, void* buffer, int64_t bufSize) const {
  Value v;
  if (!FindValue(Resolve(""), name, v)) GetFailed(name);
  if (v.type != rdBinary || static_cast<int64_t>(v.data.size()) > bufSize) InvalidType(name);
  if (!v.data.empty()) std::memcpy(buffer, v.data.data(), v.data.size());
  return static_cast<int64_t>(v.data.size());
}

std::string TRegistry::ReadBinaryData(const std::string& name) const {
  Value v;
  if (!FindValue(Resolve(""), name, v)) GetFailed(name);
  if (v.type != rdBinary) InvalidType(name);
  return v.data;
}

void TRegistry::WriteBinaryData(const std::string& name, const void* buffer, int64_t size) {
  CheckWritable(name);
  std::string data;
  if (size > 0) data.assign(static_cast<const char*>(buffer), static_cast<size_t>(size));
  PutValue(Resolve(""), name, rdBinary, std::move(data));
}
