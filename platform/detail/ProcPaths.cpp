#include "platform/detail/ProcPaths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform_detail {

namespace {

std::string WithSlash(std::string s) {
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

std::string EnvFolder(const char* name) {
  const char* v = getenv(name);
  // Relative values are ignored, as the base directory rules ask.
  if (v && v[0] == '/') return WithSlash(v);
  return {};
}

std::string HomeFolder() {
  if (std::string h = EnvFolder("HOME"); !h.empty()) return h;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') return WithSlash(pw->pw_dir);
  return "/tmp/";
}

}  // namespace

std::string ExeDir() {
  std::vector<char> buf(4096);
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return "./";
  std::string path(buf.data(), static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

std::string RuntimeFolder() {
  if (std::string d = EnvFolder("XDG_RUNTIME_DIR"); !d.empty()) return d;
  return "/tmp/";
}

std::string ConfigBase() {
  if (std::string d = EnvFolder("XDG_CONFIG_HOME"); !d.empty()) return d;
  return HomeFolder() + ".config/";
}

std::string ConfigFolder() { return ConfigBase() + "Strevant/"; }

bool MakeFolders(const std::string& path) {
  if (path.empty()) return false;
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      std::string part = path.substr(0, i);
      if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
  }
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace platform_detail
