// Safe replacement of the task list file on disk. A save never leaves the user without a
// loadable file: the new contents go to a side file that is flushed to disk first, the current
// file is kept as "<name>.bak", and only then is the new file renamed into place; a crash at any
// point leaves either the old or the new "<name>" (and the older ".bak").
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tasklist {

// Writes bytes to path as described above. The file (and the ".bak") get mode 0600. Returns
// false with a reason in error when anything fails; path is then unchanged.
bool ReplaceFileSafely(const std::string& path, const std::string& bytes, std::string& error);
// The same with the bytes written by write, which gets the side file's descriptor (open for
// reading and writing) and returns false with a reason in error when it could not write them.
// With unchanged, which gets the side file once written: when it finds that path already holds
// what the side file does, the side file goes unflushed and path and ".bak" stay as they are
// (the call succeeds: the file on disk is what it should be).
bool ReplaceFileSafely(const std::string& path, const std::function<bool(int fd, std::string& error)>& write,
                       std::string& error, const std::function<bool(int fd)>& unchanged = nullptr);

// Reads a whole file. Returns false with a reason (missing file, read error, larger than
// maxBytes) in error.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error,
                   size_t maxBytes = size_t(1) << 30);

// Opens a regular file of at most maxBytes for reading: its descriptor and size, or -1 with a
// reason (missing, not a regular file, too large) in error.
int OpenForReading(const std::string& path, uint64_t& size, std::string& error,
                   size_t maxBytes = size_t(1) << 30);
bool FileExists(const std::string& path);

// Renames from to to, replacing to; returns false with a reason when it fails.
bool MoveFileOver(const std::string& from, const std::string& to, std::string& error);

}  // namespace tasklist
