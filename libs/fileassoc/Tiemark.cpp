// The file-association library Tiemark: makes a program the "open" command of a file extension,
// undoes that, and adds or removes a verb of an extension's context menu. The file classes live
// in the registry store; the same change is made on the desktop's side (XdgAssociation.h) so
// that file managers here open the files with the program.
#include <string>

#include "libs/fileassoc/RegKey.h"
#include "libs/fileassoc/XdgAssociation.h"
#include "platform/Strings.h"

#define TIEMARK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char* kFileExtsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";

// "\"<program>\" %1".
std::string OpenCommand(const std::string& program) { return "\"" + program + "\" %1"; }

// The program file's name up to its last "." followed by the extension: "tool" + ".flv".
std::string MadeClassName(const std::string& program, const std::string& ext) {
  size_t slash = program.find_last_of("/\\");
  std::string base = slash == std::string::npos ? program : program.substr(slash + 1);
  size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.resize(dot);
  return base + ext;
}

// A null or empty argument, or one that holds a line break or other control character.
bool Usable(const char* text) {
  if (!text || !*text) return false;
  for (const char* p = text; *p; ++p)
    if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) return false;
  return true;
}

// Steps 2 and 3 of an association: the extension's class name, made and stored when it has none.
bool EnsureClassName(TRegKey& key, const std::string& ext, const std::string& program, std::string& className) {
  if (!key.Open(ext)) {
    if (!key.Create(ext) || !key.Open(ext)) return false;
  }
  key.ReadString("", className);
  if (className.empty()) {
    className = MadeClassName(program, ext);
    if (!key.WriteString("", className)) return false;
  }
  return true;
}

bool OpenOrCreate(TRegKey& key, const std::string& path) {
  if (key.Open(path)) return true;
  return key.Create(path) && key.Open(path);
}

// Opens the extension's class key path below the class ("" for the class itself). 1 and 0 are
// the answers for a key that cannot be opened: 1 when it does not exist.
enum class TOpenClass { Opened, Missing, Failed };
TOpenClass OpenExtensionClass(TRegKey& key, const std::string& ext, std::string& className) {
  if (!key.Open(ext)) return key.Result() == kRegNotFound ? TOpenClass::Missing : TOpenClass::Failed;
  key.ReadString("", className);
  return className.empty() ? TOpenClass::Missing : TOpenClass::Opened;
}

}  // namespace

TIEMARK_EXPORT int File_Associated(const char* extension, const char* programPath) {
  if (!Usable(extension) || !Usable(programPath) || !IsAssociableExtension(extension)) return 0;
  const std::string ext = extension;
  const std::string program = programPath;
  const std::string command = OpenCommand(program);

  // 1. The user's own choice for the extension would win over the class.
  {
    TRegKey user(HKEY_CURRENT_USER);
    if (user.Open(kFileExtsKey + ext) && user.HasValue("Application")) user.DeleteValue("Application");
  }
  // 2.-3.
  TRegKey key(HKEY_CLASSES_ROOT);
  std::string className;
  if (!EnsureClassName(key, ext, program, className)) return 0;
  // 4.
  if (!OpenOrCreate(key, className)) return 0;
  if (!OpenOrCreate(key, className + "\\shell\\open\\command")) return 0;
  // 5. The command before ours is kept once, so that removing the association puts it back.
  std::string current;
  key.ReadString("", current);
  if (!SameText(current, command)) {
    if (!key.WriteString("OldValue", current) || !key.WriteString("", command)) return 0;
  }
  // 6.
  if (key.Open(className + "\\DefaultIcon")) key.WriteString("", "");
  // 7. The desktop's side, which also tells the desktop that associations changed.
  return AddDesktopAssociation(ext, program, "open", true) ? 1 : 0;
}

TIEMARK_EXPORT int File_Unassociated(const char* extension) {
  if (!Usable(extension)) return 0;
  const std::string ext = extension;
  TRegKey key(HKEY_CLASSES_ROOT);
  std::string className;
  switch (OpenExtensionClass(key, ext, className)) {
    case TOpenClass::Opened: break;
    case TOpenClass::Missing: return RemoveDesktopAssociation(ext, "open") ? 1 : 0;
    case TOpenClass::Failed: return 0;
  }
  if (!key.Open(className) || !key.Open(className + "\\shell\\open\\command")) {
    if (key.Result() != kRegNotFound) return 0;
    return RemoveDesktopAssociation(ext, "open") ? 1 : 0;
  }
  std::string old;
  if (key.ReadString("OldValue", old)) {
    std::string current;
    key.ReadString("", current);
    if (!SameText(current, old) && !key.WriteString("", old)) return 0;
    if (!key.DeleteValue("OldValue")) return 0;
  }
  return RemoveDesktopAssociation(ext, "open") ? 1 : 0;
}

TIEMARK_EXPORT int ContextMenu_Add(const char* extension, const char* programPath, const char* verb) {
  if (!Usable(extension) || !Usable(programPath) || !Usable(verb) || !IsAssociableExtension(extension)) return 0;
  const std::string ext = extension;
  const std::string program = programPath;
  const std::string command = OpenCommand(program);
  TRegKey key(HKEY_CLASSES_ROOT);
  std::string className;
  if (!EnsureClassName(key, ext, program, className)) return 0;
  if (!OpenOrCreate(key, className + "\\shell\\" + verb + "\\command")) return 0;
  std::string current;
  key.ReadString("", current);
  if (!SameText(current, command) && !key.WriteString("", command)) return 0;
  return AddDesktopAssociation(ext, program, verb, false) ? 1 : 0;
}

TIEMARK_EXPORT int ContextMenu_Delete(const char* extension, const char* verb) {
  if (!Usable(extension) || !Usable(verb)) return 0;
  const std::string ext = extension;
  TRegKey key(HKEY_CLASSES_ROOT);
  std::string className;
  switch (OpenExtensionClass(key, ext, className)) {
    case TOpenClass::Opened: break;
    case TOpenClass::Missing: return RemoveDesktopAssociation(ext, verb) ? 1 : 0;
    case TOpenClass::Failed: return 0;
  }
  key.Close();
  long r = DeleteKeyRecursive(HKEY_CLASSES_ROOT, className + "\\shell\\" + verb);
  if (r != kRegSuccess && r != kRegNotFound) return 0;
  return RemoveDesktopAssociation(ext, verb) ? 1 : 0;
}
