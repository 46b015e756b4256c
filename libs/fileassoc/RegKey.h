// The registry key object the file-association library works with: one open key below a root
// and the result code of its last registry call (0, or the number the original platform gives:
// 2 for a key or value that does not exist, 5 for a store that refused the change).
#pragma once

#include <string>
#include <vector>

#include "platform/Registry.h"

constexpr long kRegSuccess = 0;
constexpr long kRegNotFound = 2;
constexpr long kRegAccessDenied = 5;
constexpr long kRegNotReady = 21;

class TRegKey {
 public:
  explicit TRegKey(HKEY root) : root_(root) {}
  ~TRegKey() { Close(); }
  TRegKey(const TRegKey&) = delete;
  TRegKey& operator=(const TRegKey&) = delete;

  // Opens path (from the root) for reading and writing, closing the key held before.
  bool Open(const std::string& path);
  // Creates path (and its parents) when missing; the key held stays as it was.
  bool Create(const std::string& path);
  void Close();
  bool IsOpen() const { return open_; }

  // Values of the open key; "" names the default value. A value that is missing or not text
  // cannot be read.
  bool ReadString(const std::string& name, std::string& out);
  bool WriteString(const std::string& name, const std::string& value);
  bool DeleteValue(const std::string& name);
  bool HasValue(const std::string& name);
  // Names of the open key's sub-keys.
  std::vector<std::string> SubKeys();

  long Result() const { return result_; }

 private:
  HKEY root_;
  TRegistry reg_;
  bool open_ = false;
  long result_ = kRegSuccess;
};

// Deletes the key at path with all its sub-keys: 0 on success, the failing call's result, or 21
// when sub-keys could not all be deleted.
long DeleteKeyRecursive(HKEY root, const std::string& path);
