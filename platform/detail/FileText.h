// Helpers the platform's file code shares: whole reads and writes on a descriptor, reading a
// whole file with the identity it had, and replacing a file's text in one step.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace platform_detail {

bool EqualsNoCase(std::string_view a, std::string_view b);

// Writes all n bytes, again after a signal; false (errno set) on failure.
bool WriteAll(int fd, const void* data, size_t n);
// Reads fd to its end into out; false (errno set) on failure, out then holds what was read.
bool ReadAll(int fd, std::string& out);

// What tells one state of a file from another: a rewrite by rename gives a new inode, a write in
// place a new change time or size.
struct FileIdentity {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtimeNs = 0;
  int64_t ctimeNs = 0;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity StatIdentity(const std::string& path);
// Reads the whole file into data; err is 0 or the errno of the failure (ENOENT for a missing
// file, data then empty).
FileIdentity ReadWholeFile(const std::string& path, std::string& data, int& err);
// Replaces the file's content with data in one step: a new file beside it (a symbolic link is
// followed to its target) renamed over it. An existing file keeps its permission bits and must
// be writable; a new one gets rights (before the umask). Where no new file can be made beside
// it, a writable existing file is rewritten in place. False (errno set) on failure.
bool ReplaceFileText(const std::string& path, std::string_view data, mode_t rights);

}  // namespace platform_detail
