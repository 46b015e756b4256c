#include "platform/Modules.h"

#include <dlfcn.h>

#include "platform/Files.h"

namespace {

thread_local std::string t_moduleError;

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    char a = s[s.size() - suffix.size() + i];
    char b = suffix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

void SetErrorFromLoader(std::string_view fallback) {
  const char* e = dlerror();
  t_moduleError = e ? e : std::string(fallback);
}

}  // namespace

std::string ModuleFileName(std::string_view name) {
  std::string n(name);
  // Windows-style separators in stored names still mean folders.
  for (char& c : n)
    if (c == '\\') c = '/';
  size_t slash = n.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : n.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? n : n.substr(slash + 1);
  if (folder.empty() || folder[0] != '/') folder = AppDir() + folder;
  if (EndsWithNoCase(file, ".so")) return folder + file;
  if (EndsWithNoCase(file, ".dll")) file.resize(file.size() - 4);
  return folder + "lib" + file + ".so";
}

HMODULE LoadLibrary(std::string_view name) {
  if (name.empty() || name.back() == '/' || name.back() == '\\') {
    t_moduleError = "no library name given";
    return nullptr;
  }
  std::string file = ModuleFileName(name);
  dlerror();
  void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    SetErrorFromLoader(file + ": cannot be loaded");
    return nullptr;
  }
  t_moduleError.clear();
  return h;
}

void* GetProcAddress(HMODULE module, std::string_view symbol) {
  if (!module) {
    t_moduleError = "no module";
    return nullptr;
  }
  std::string sym(symbol);
  dlerror();
  void* p = dlsym(module, sym.c_str());
  if (!p) {
    // A symbol whose value is null is not an entry point either.
    SetErrorFromLoader(sym + ": undefined symbol");
    return nullptr;
  }
  t_moduleError.clear();
  return p;
}

bool FreeLibrary(HMODULE module) {
  if (!module) {
    t_moduleError = "no module";
    return false;
  }
  dlerror();
  if (dlclose(module) != 0) {
    SetErrorFromLoader("the library cannot be closed");
    return false;
  }
  t_moduleError.clear();
  return true;
}

std::string ModuleError() { return t_moduleError; }
