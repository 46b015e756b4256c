// A registry in the original platform's shape over one file, ConfigDir() + "registry.ini",
// shared by every program of the system. Keys are paths below a root with "\" separators
// ("Software\Strevant\settings"), compared without regard to ASCII case and kept in the case
// they were created with. Values are typed (text, integer, binary); reading a value as the
// wrong type raises ERegistryException.
//
// Every operation reads the file afresh; every write reloads, changes and writes the file
// while holding an exclusive lock (flock on "registry.ini.lock"), so that two processes that
// write different values both keep theirs. The file is replaced in one step (rename) and has
// mode 0600; its folder is made with mode 0700.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/StringList.h"

using HKEY = uintptr_t;
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

class TRegistry {
 public:
  TRegistry() = default;
  ~TRegistry() = default;

  HKEY RootKey() const { return root_; }
  // Closes the open key. Raises ERegistryException for an unknown root.
  void SetRootKey(HKEY root);

  // Opens key: a path from the root when it starts with "\", else below the open key. With
  // canCreate a missing key (and its parents) is created; otherwise a missing key gives false.
  bool OpenKey(const std::string& key, bool canCreate);
  // Opens an existing key for reading only; writes to it then raise ERegistryException.
  bool OpenKeyReadOnly(const std::string& key);
  void CloseKey();
  // The open key's path below the root, without a leading "\" ("" when no key is open).
  const std::string& CurrentPath() const { return path_; }

  // key is taken as in OpenKey. A key exists when it was created or when it has subkeys.
  bool KeyExists(const std::string& key) const;
  // Deletes the key with all its values and subkeys; false when it did not exist.
  bool DeleteKey(const std::string& key);
  // Names of the direct subkeys of the open key, and of its values (file order).
  std::vector<std::string> GetKeyNames() const;
  std::vector<std::string> GetValueNames() const;
  void GetKeyNames(TStringList& out) const { Fill(out, GetKeyNames()); }
  void GetValueNames(TStringList& out) const { Fill(out, GetValueNames()); }

  // Values of the open key (the root itself when none is open); "" names the default value.
  bool ValueExists(const std::string& name) const;
  bool DeleteValue(const std::string& name);
  TRegDataType GetDataType(const std::string& name) const;  // rdUnknown when absent
  int64_t GetDataSize(const std::string& name) const;       // -1 when absent

  // A missing value reads as ""; a value of another type raises ("Invalid data type for 'x'").
  std::string ReadString(const std::string& name) const;
  void WriteString(const std::string& name, const std::string& value);
  void WriteExpandString(const std::string& name, const std::string& value);
  // A missing value raises ("Failed to get data for 'x'"), as does one of another type.
  int32_t ReadInteger(const std::string& name) const;
  void WriteInteger(const std::string& name, int32_t value);
  bool ReadBool(const std::string& name) const { return ReadInteger(name) != 0; }
  void WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }
  // Copies the binary value into buffer and returns its size; raises when the value is missing,
  // not binary or larger than bufSize.
  int64_t ReadBinaryData(const std::string& name, void* buffer, int64_t bufSize) const;
  std::string ReadBinaryData(const std::string& name) const;
  void WriteBinaryData(const std::string& name, const void* buffer, int64_t size);

  // The store's file name: ConfigDir() + "registry.ini".
  static std::string StoreFileName();

 private:
  static void Fill(TStringList& out, const std::vector<std::string>& items) {
    out.Clear();
    for (const auto& s : items) out.Add(s);
  }
  std::string Resolve(const std::string& key) const;
  void CheckWritable(const std::string& name) const;

  HKEY root_ = HKEY_CURRENT_USER;
  std::string path_;
  bool open_ = false;
  bool readOnly_ = false;
};
