#include "app/core/TaskListFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tasklist {

namespace {

std::string Reason(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t k = ::write(fd, p, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

// Creates (or truncates) path with mode 0600, lets write fill it and flushes it to the disk.
// When unchanged finds the written file needless, it is removed unflushed and same is set.
bool WriteAndFlush(const std::string& path, const std::function<bool(int fd, std::string& error)>& write,
                   std::string& error, const std::function<bool(int fd)>& unchanged = nullptr,
                   bool* same = nullptr) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = Reason("cannot create", path);
    return false;
  }
  // A side file left over from an earlier run may carry another mode.
  bool ok = ::fchmod(fd, 0600) == 0;
  if (!ok) error = Reason("cannot set the mode of", path);
  if (ok && !write(fd, error)) ok = false;
  if (ok && unchanged && unchanged(fd)) {
    ::close(fd);
    ::unlink(path.c_str());
    *same = true;
    return true;
  }
  if (ok && ::fsync(fd) != 0) {
    error = Reason("cannot flush", path);
    ok = false;
  }
  if (::close(fd) != 0 && ok) {
    error = Reason("cannot close", path);
    ok = false;
  }
  if (!ok) ::unlink(path.c_str());
  return ok;
}

// A writer of WriteAndFlush that writes bytes.
std::function<bool(int, std::string&)> BytesWriter(const std::string& path, const std::string& bytes) {
  return [path, &bytes](int fd, std::string& error) {
    if (WriteAll(fd, bytes.data(), bytes.size())) return true;
    error = Reason("cannot write", path);
    return false;
  };
}

void SyncFolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Makes bakPath a copy of path without ever leaving bakPath half written: through a side name
// that is renamed over it. A hard link costs nothing; where the file system has none, a copy.
bool KeepBackup(const std::string& path, const std::string& bakPath, std::string& error) {
  std::string side = bakPath + ".tmp";
  ::unlink(side.c_str());
  if (::link(path.c_str(), side.c_str()) != 0) {
    std::string old;
    if (!ReadWholeFile(path, old, error)) return false;
    if (!WriteAndFlush(side, BytesWriter(side, old), error)) return false;
  } else {
    ::chmod(side.c_str(), 0600);
  }
  if (::rename(side.c_str(), bakPath.c_str()) != 0) {
    error = Reason("cannot rename", side);
    ::unlink(side.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int OpenForReading(const std::string& path, uint64_t& size, std::string& error, size_t maxBytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = Reason("cannot open", path);
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "not a regular file: " + path;
    ::close(fd);
    return -1;
  }
  if (static_cast<uint64_t>(st.st_size) > maxBytes) {
    error = "file too large: " + path;
    ::close(fd);
    return -1;
  }
  size = static_cast<uint64_t>(st.st_size);
  return fd;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error, size_t maxBytes) {
  bytes.clear();
  uint64_t size = 0;
  const int fd = OpenForReading(path, size, error, maxBytes);
  if (fd < 0) return false;
  bytes.resize(static_cast<size_t>(size));
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t k = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (k < 0) {
      if (errno == EINTR) continue;
      error = Reason("cannot read", path);
      ::close(fd);
      return false;
    }
    if (k == 0) break;  // the file shrank while it was read
    got += static_cast<size_t>(k);
  }
  bytes.resize(got);
  ::close(fd);
  return true;
}

bool MoveFileOver(const std::string& from, const std::string& to, std::string& error) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    error = Reason("cannot rename", from);
    return false;
  }
  return true;
}

bool ReplaceFileSafely(const std::string& path, const std::string& bytes, std::string& error) {
  return ReplaceFileSafely(path, BytesWriter(path + ".tmp", bytes), error);
}

bool ReplaceFileSafely(const std::string& path, const std::function<bool(int fd, std::string& error)>& write,
                       std::string& error, const std::function<bool(int fd)>& unchanged) {
  std::string tmp = path + ".tmp";
  bool same = false;
  if (!WriteAndFlush(tmp, write, error, unchanged, &same)) return false;
  if (same) return true;
  if (FileExists(path) && !KeepBackup(path, path + ".bak", error)) {
    ::unlink(tmp.c_str());
    return false;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    error = Reason("cannot rename", tmp);
    ::unlink(tmp.c_str());
    return false;
  }
  SyncFolderOf(path);
  return true;
}

}  // namespace tasklist
