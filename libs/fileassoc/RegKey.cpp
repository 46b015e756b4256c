/*
 * Wraps one registry key at a time and turns the ERegistryException cases it catches into result
 * codes or plain false and empty answers. Open must succeed before values can be read or written.
 * DeleteKeyRecursive builds on the class, emptying a key depth first before removing it.
 */
#include "libs/fileassoc/RegKey.h"

#include "platform/Exceptions.h"

bool TRegKey::Open(const std::string& path) {
  // Closing first means a failed or throwing open leaves no key held, not the earlier one.
  Close();
  try {
    reg_.SetRootKey(root_);
    open_ = reg_.OpenKey("\\" + path, false);
    result_ = open_ ? kRegSuccess : kRegNotFound;
  } catch (const ERegistryException&) {
    result_ = kRegAccessDenied;
  }
  return open_;
}

bool TRegKey::Create(const std::string& path) {
  try {
    // A separate TRegistry keeps the held key open; callers must still call Open to use the new
    // one.
    TRegistry made;
    made.SetRootKey(root_);
    bool ok = made.OpenKey("\\" + path, true);
    result_ = ok ? kRegSuccess : kRegAccessDenied;
  } catch (const ERegistryException&) {
    result_ = kRegAccessDenied;
  }
  return result_ == kRegSuccess;
}

void TRegKey::Close() {
  if (open_) reg_.CloseKey();
  open_ = false;
}

bool TRegKey::ReadString(const std::string& name, std::string& out) {
  out.clear();
  if (!open_) {
    result_ = kRegNotFound;
    return false;
  }
  try {
    TRegDataType type = reg_.GetDataType(name);
    // A number value, for instance, gives kRegNotFound and an empty out.
    if (type != rdString && type != rdExpandString) {
      result_ = kRegNotFound;
      return false;
    }
    out = reg_.ReadString(name);
    result_ = kRegSuccess;
    return true;
  } catch (const ERegistryException&) {
    result_ = kRegNotFound;
    return false;
  }
}

bool TRegKey::WriteString(const std::string& name, const std::string& value) {
  if (!open_) {
    result_ = kRegNotFound;
    return false;
  }
  try {
    reg_.WriteString(name, value);
    result_ = kRegSuccess;
  } catch (const ERegistryException&) {
    result_ = kRegAccessDenied;
  }
  return result_ == kRegSuccess;
}

bool TRegKey::HasValue(const std::string& name) {
  // Leaves result_ untouched, so Result() still describes an earlier call.
  try {
    return open_ && reg_.ValueExists(name);
  } catch (const ERegistryException&) {
    return false;
  }
}

bool TRegKey::DeleteValue(const std::string& name) {
  if (!HasValue(name)) {
    result_ = kRegNotFound;
    return false;
  }
  try {
    result_ = reg_.DeleteValue(name) ? kRegSuccess : kRegAccessDenied;
  } catch (const ERegistryException&) {
    result_ = kRegAccessDenied;
  }
  return result_ == kRegSuccess;
}

std::vector<std::string> TRegKey::SubKeys() {
  try {
    return open_ ? reg_.GetKeyNames() : std::vector<std::string>{};
  } catch (const ERegistryException&) {
    return {};
  }
}

long DeleteKeyRecursive(HKEY root, const std::string& path) {
  TRegKey key(root);
  if (!key.Open(path)) return key.Result();
  // Names are read again after each deletion, so front() is a key still there; without the break,
  // one that cannot be deleted would be retried forever.
  for (std::vector<std::string> subs = key.SubKeys(); !subs.empty(); subs = key.SubKeys()) {
    if (DeleteKeyRecursive(root, path + "\\" + subs.front()) != kRegSuccess) break;
  }
  if (!key.SubKeys().empty()) return kRegNotReady;
  key.Close();
  try {
    TRegistry parent;
    parent.SetRootKey(root);
    if (parent.DeleteKey("\\" + path)) return kRegSuccess;
    // A failed delete counts as refused only if the key still exists.
    return parent.KeyExists("\\" + path) ? kRegAccessDenied : kRegNotFound;
  } catch (const ERegistryException&) {
    return kRegAccessDenied;
  }
}
