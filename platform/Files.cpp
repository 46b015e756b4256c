/*
 * Wraps POSIX calls for querying, creating, moving and copying files, finds the program's folders,
 * and turns names from outside into usable paths. Most operations report failure through their
 * return value and leave the reason in errno, so code that makes further system calls on the way
 * out saves errno first. Moves fall back from a rename to CopyFile when source and target lie on
 * different volumes. The folder functions look at an override guarded by one mutex or at the
 * environment. The path functions at the end work on text alone and do not look at the disk.
 */
#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

#include "platform/Strings.h"
#include "platform/detail/FileText.h"

namespace {

// Guards the three override strings below, which any thread may set while another reads them.
// Readers copy the string under the lock and release it before they touch the environment or the
// disk.
std::mutex g_dirsMu;
std::string g_appDir, g_configDir, g_runtimeDir;  // overrides; "" = the default

// An empty string stays empty rather than becoming "/". The setters depend on this: SetAppDir("")
// stores "", which brings the default folder back.
std::string WithSlash(std::string s) {
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}

// An unset variable and one set to nothing both give "", so callers need a single empty test for
// either.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string HomeDir() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  struct passwd pw {};
  struct passwd* res = nullptr;
  char buf[4096];
  // The pw_dir pointer leads into buf. It is converted to a std::string by the return, before buf
  // goes out of scope.
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &res) == 0 && res && res->pw_dir) return res->pw_dir;
  return "/";
}

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count as months of the previous year, so years run from March and the
  // leap day falls at the very end. Traced for 1970-01-01: y becomes 1969, era 4, yoe 369, doy
  // 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The whole part counts days from 1899-12-30 and the fraction is the share of the day gone by.
// 1970-01-02 06:00 local time gives 25570.25, because 1970-01-01 is day 25569 and six hours are a
// quarter of a day.
TDateTime LocalDateTime(const struct timespec& ts) {
  time_t t = ts.tv_sec;
  struct tm tm {};
  localtime_r(&t, &tm);
  int64_t days = DaysFromCivil(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday)) -
                 DaysFromCivil(1899, 12, 30);
  double secs = tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + ts.tv_nsec / 1e9;
  return static_cast<double>(days) + secs / 86400.0;
}

// Copies the bytes of in to out.
bool CopyBytes(int in, int out) {
  std::vector<char> buf(256 * 1024);
  for (;;) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0) {
      // A signal that arrives before any byte was read is no failure; the read is simply repeated.
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    if (!platform_detail::WriteAll(out, buf.data(), static_cast<size_t>(n))) return false;
  }
}

}  // namespace

// --- Existence and attributes ----------------------------------------------------------------

bool FileExists(const std::string& path) {
  struct stat st {};
  // Anything that is not a folder counts, so devices, pipes and sockets are reported as existing
  // files too.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t GetFileSize(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return st.st_size;
}

bool FileAge(const std::string& path, TDateTime& out) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  // Assigned only on success: out keeps the caller's value when the path is empty or cannot be
  // queried.
  out = LocalDateTime(st.st_mtim);
  return true;
}

TDateTime FileAge(const std::string& path) {
  TDateTime dt = -1;
  return FileAge(path, dt) ? dt : -1;
}

int64_t DiskFreeBytes(const std::string& path) {
  if (path.empty()) return 0;
  // The folder may not exist yet (a save folder made at the first download): ask its volume.
  std::string p = NormalizePath(path);
  struct statvfs vfs {};
  for (;;) {
    // f_bavail counts the blocks open to ordinary users, without the reserve kept for root, in
    // units of f_frsize.
    if (::statvfs(p.c_str(), &vfs) == 0) return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
    if (errno != ENOENT && errno != ENOTDIR) return 0;
    if (p == "/" || p == "." || p.empty()) return 0;
    // Takes one component off and asks again: "/data/new/x" becomes "/data/new", then "/data".
    // NormalizePath has removed trailing and doubled slashes, so each step shortens the path until
    // "/" or "." ends the walk.
    std::string::size_type slash = p.rfind('/');
    if (slash == std::string::npos) p = ".";
    else if (slash == 0) p = "/";
    else p.resize(slash);
  }
}

// --- Changing files and folders ------------------------------------------------------------

bool CreateDir(const std::string& path, mode_t mode) { return !path.empty() && ::mkdir(path.c_str(), mode) == 0; }

bool ForceDirectories(const std::string& path, mode_t mode) {
  if (path.empty()) return false;
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (DirectoryExists(p)) return true;
  std::string::size_type pos = 0;
  while (pos != std::string::npos) {
    // The search starts behind the previous slash, so "/a/b" yields "/a" and then, with pos at
    // npos, the whole "/a/b".
    pos = p.find('/', pos + 1);
    std::string part = p.substr(0, pos);
    if (part.empty() || part == "/") continue;
    // EEXIST is accepted because a parent is usually there already and another process may make
    // the folder in the meantime. It also covers a plain file of that name, which is why the
    // result comes from DirectoryExists at the end.
    if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  return DirectoryExists(p);
}

bool DeleteFile(const std::string& path) { return !path.empty() && ::unlink(path.c_str()) == 0; }

bool RemoveDir(const std::string& path) { return !path.empty() && ::rmdir(path.c_str()) == 0; }

bool RenameFile(const std::string& oldName, const std::string& newName) {
  if (oldName.empty() || newName.empty()) {
    errno = ENOENT;
    return false;
  }
  // The kernel tests for newName and renames in one step, so a file that appears at the last
  // moment is not overwritten.
  if (::renameat2(AT_FDCWD, oldName.c_str(), AT_FDCWD, newName.c_str(), RENAME_NOREPLACE) == 0) return true;
  int err = errno;
  if (err == EINVAL || err == ENOSYS) {
    // A file system without no-replace renames: check, then rename.
    struct stat st {};
    if (::lstat(newName.c_str(), &st) == 0) {
      errno = EEXIST;
      return false;
    }
    if (::rename(oldName.c_str(), newName.c_str()) == 0) return true;
    err = errno;
  }
  if (err == EXDEV) {
    // Across volumes a file is copied and the original removed, as the original platform's
    // move does; folders are not moved across volumes.
    struct stat st {};
    if (::stat(oldName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && CopyFile(oldName, newName, true)) {
      // The move counts as done once the original is gone. If it cannot be removed, the new copy
      // is deleted again and errno tells why, so the file does not end up in both places.
      if (::unlink(oldName.c_str()) == 0) return true;
      err = errno;
      ::unlink(newName.c_str());
    }
  }
  errno = err;
  return false;
}

bool ReplaceFile(const std::string& oldName, const std::string& newName) {
  if (oldName.empty() || newName.empty()) {
    errno = ENOENT;
    return false;
  }
  if (::rename(oldName.c_str(), newName.c_str()) == 0) return true;
  if (errno != EXDEV) return false;
  // Across volumes: a copy next to the target, renamed over it, then the original removed.
  struct stat st {};
  if (::stat(oldName.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
    // Folders are not copied, so the caller gets the reason for which the plain rename failed.
    errno = EXDEV;
    return false;
  }
  if (!CopyFile(oldName, newName, false)) return false;
  return ::unlink(oldName.c_str()) == 0;
}

bool WriteAllAt(int fd, const char* p, size_t n, uint64_t offset) {
  while (n > 0) {
    const ssize_t k = ::pwrite(fd, p, n, static_cast<off_t>(offset));
    if (k < 0 && errno == EINTR) continue;
    // A result of 0 counts as failure too, as repeating a write that makes no progress could loop
    // forever.
    if (k <= 0) return false;
    p += k;
    offset += static_cast<uint64_t>(k);
    n -= static_cast<size_t>(k);
  }
  return true;
}

bool ReadAllAt(int fd, char* p, size_t n, uint64_t offset) {
  while (n > 0) {
    const ssize_t k = ::pread(fd, p, n, static_cast<off_t>(offset));
    if (k < 0 && errno == EINTR) continue;
    // 0 means the file ended before n bytes were read. The front of p may then already be
    // overwritten, so its content is of use only after true.
    if (k <= 0) return false;
    p += k;
    offset += static_cast<uint64_t>(k);
    n -= static_cast<size_t>(k);
  }
  return true;
}

bool CopyFile(const std::string& src, const std::string& dst, bool failIfExists) {
  if (src.empty() || dst.empty()) {
    errno = ENOENT;
    return false;
  }
  int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st {};
  if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(in);
    // Restored after the close, which may change errno itself.
    errno = err;
    return false;
  }
  // Without failIfExists the copy goes to a new file beside dst that replaces it at the end, so
  // a failed copy leaves the old dst as it was (and copying a file onto itself loses nothing).
  std::string target = dst;
  int out;
  if (failIfExists) {
    // O_EXCL joins the existence test with the creation. It also means that a dst opened here was
    // made by this call, so the unlink after a failure cannot hit a file that was there before.
    out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
  } else {
    // The temporary file lies in the folder of dst so that the final rename stays on one volume.
    // mkostemp replaces the six X in target with the name it really used.
    target = dst + ".copy-XXXXXX";
    out = ::mkostemp(target.data(), O_CLOEXEC);
  }
  if (out < 0) {
    int err = errno;
    ::close(in);
    errno = err;
    return false;
  }
  bool ok = CopyBytes(in, out);
  int err = errno;
  if (ok) {
    ::fchmod(out, st.st_mode & 07777);
    // The times are set after the last write, since writing would move the modification time to
    // now.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
  }
  // Some file systems report a failed write only at close. The result is therefore checked before
  // the rename puts the copy in the place of dst.
  if (::close(out) != 0 && ok) {
    ok = false;
    err = errno;
  }
  ::close(in);
  if (ok && !failIfExists && ::rename(target.c_str(), dst.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(target.c_str());
    errno = err;
  }
  return ok;
}

bool MatchesMask(std::string_view name, std::string_view pattern) {
  if (pattern == "*.*") pattern = "*";  // the original platform's "every file", dot or not
  size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // Remembers the star and the place in name where its run begins; at first the run is empty.
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      // On a mismatch the last star takes one more character and matching resumes behind it. With
      // "*.gz" and "a.tar.gz" the first dot matches, "t" fails against "g", and the star grows
      // until it covers "a.tar". Earlier stars need no second try, as the last one can absorb
      // whatever they could.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // A match needs the whole pattern used up; trailing stars were skipped because they match an
  // empty run.
  return p == pattern.size();
}

std::vector<std::string> FindFiles(const std::string& dir, std::string_view pattern, bool includeDirs) {
  std::vector<std::string> names;
  std::string base = WithSlash(dir.empty() ? std::string(".") : dir);
  DIR* d = ::opendir(base.c_str());
  if (!d) return names;
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!MatchesMask(name, pattern)) continue;
    bool isDir;
    if (e->d_type == DT_DIR) {
      isDir = true;
    } else if (e->d_type == DT_REG) {
      isDir = false;
    } else {
      // Symbolic links, and file systems that give no type, need a stat, which follows the link. A
      // link whose target is missing is left out of the result.
      struct stat st {};
      if (::stat((base + name).c_str(), &st) != 0) continue;
      isDir = S_ISDIR(st.st_mode);
    }
    if (isDir && !includeDirs) continue;
    names.push_back(std::move(name));
  }
  ::closedir(d);
  // readdir gives no particular order; sorting by byte value makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

// --- Well-known folders --------------------------------------------------------------------

std::string AppDir() {
  {
    std::lock_guard<std::mutex> lock(g_dirsMu);
    if (!g_appDir.empty()) return g_appDir;
  }
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  // readlink adds no terminating zero, so the string is built from the returned length.
  std::string exe(buf, static_cast<size_t>(n));
  std::string::size_type slash = exe.rfind('/');
  return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
}

void SetAppDir(const std::string& dir) {
  std::lock_guard<std::mutex> lock(g_dirsMu);
  g_appDir = WithSlash(dir);
}

std::string DataDir() {
  const std::string app = AppDir();
  // Tests the real right to write, also for a folder set through SetAppDir. A program folder that
  // is read-only for this user leads to the per-user folder below.
  if (::access(app.c_str(), W_OK) == 0) return app;
  std::string base = Env("XDG_DATA_HOME");
  // A relative XDG path is ignored, here and in the functions below, as it would change meaning
  // with the current folder.
  if (base.empty() || base[0] != '/') base = WithSlash(HomeDir()) + ".local/share";
  const std::string dir = WithSlash(base) + "Strevant/";
  // The parents as the desktop makes them; the program's own folder for this user only.
  if (!DirectoryExists(dir)) {
    ForceDirectories(ExcludeTrailingPathDelimiter(WithSlash(base)));
    ::mkdir(dir.c_str(), 0700);
  }
  return dir;
}

std::string DocumentsDir() {
  std::string home = WithSlash(HomeDir());
  std::string configHome = Env("XDG_CONFIG_HOME");
  if (configHome.empty() || configHome[0] != '/') configHome = home + ".config";
  // user-dirs.dirs holds lines such as XDG_DOCUMENTS_DIR="$HOME/Documents".
  std::ifstream in(WithSlash(configHome) + "user-dirs.dirs");
  std::string line;
  // A missing file fails the first getline and leads to the default at the end. Otherwise the
  // first entry that gives an absolute path wins; other values are passed over.
  while (std::getline(in, line)) {
    std::string::size_type start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, 18, "XDG_DOCUMENTS_DIR=") != 0) continue;
    std::string value = line.substr(start + 18);
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t')) value.pop_back();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // home already ends in "/", so the slash behind $HOME is skipped as well: "$HOME/Papers"
    // continues at index 6 and gives home + "Papers".
    if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(value.size() > 5 && value[5] == '/' ? 6 : 5);
    if (!value.empty() && value[0] == '/') return WithSlash(value);
  }
  return home + "Documents/";
}

std::string ConfigDir() {
  {
    std::lock_guard<std::mutex> lock(g_dirsMu);
    if (!g_configDir.empty()) return g_configDir;
  }
  std::string base = Env("XDG_CONFIG_HOME");
  if (base.empty() || base[0] != '/') base = WithSlash(HomeDir()) + ".config";
  // Just builds the path; the folder is not created here and may be missing.
  return WithSlash(base) + "Strevant/";
}

void SetConfigDir(const std::string& dir) {
  std::lock_guard<std::mutex> lock(g_dirsMu);
  g_configDir = WithSlash(dir);
}

std::string RuntimeDir() {
  {
    std::lock_guard<std::mutex> lock(g_dirsMu);
    if (!g_runtimeDir.empty()) return g_runtimeDir;
  }
  std::string dir = Env("XDG_RUNTIME_DIR");
  if (dir.empty() || dir[0] != '/' || !DirectoryExists(dir)) dir = "/tmp";
  return WithSlash(dir);
}

void SetRuntimeDir(const std::string& dir) {
  std::lock_guard<std::mutex> lock(g_dirsMu);
  g_runtimeDir = WithSlash(dir);
}

std::string GetTempPath() {
  std::string dir = Env("TMPDIR");
  if (dir.empty() || dir[0] != '/' || !DirectoryExists(dir)) dir = "/tmp";
  return WithSlash(dir);
}

std::string GetTempFileName(const std::string& dir, std::string_view prefix) {
  // Sanitizing the prefix turns its slashes into "_", so the new file stays in dir. The file is
  // created, not just named, which reserves the name; deleting it is up to the caller.
  std::string path = WithSlash(dir.empty() ? GetTempPath() : dir) + SanitizePathComponent(prefix, "tmp") + "XXXXXX";
  int fd = ::mkostemp(path.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) return {};
  ::close(fd);
  return path;
}

// --- Names from outside ----------------------------------------------------------------------

std::string SanitizePathComponent(std::string_view name, std::string_view fallback) {
  constexpr size_t kMaxName = 255;  // NAME_MAX of the usual file systems, in bytes
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\') out += '_';
    else if (u < 0x20 || u == 0x7F) continue;
    else out += c;
  }
  if (out.size() > kMaxName) {
    std::string ext;
    std::string::size_type dot = out.rfind('.');
    // An ending counts as an extension up to 16 bytes with its dot, and not when the dot starts
    // the name. For a 300-byte name ending in ".pdf" the stem is cut to at most 251 bytes, so stem
    // and extension together fit in 255.
    if (dot != std::string::npos && dot > 0 && out.size() - dot <= 16) ext = out.substr(dot);
    // Back up to the start of a UTF-8 sequence so that no character is split.
    size_t cut = Utf8CutLength(out, kMaxName - ext.size());
    out = out.substr(0, cut) + ext;
  }
  if (out.empty() || out == "." || out == "..") {
    if (fallback.empty() || fallback == "_") return "_";
    // The fallback passes through the same rules. The nested call has "_" as its own fallback and
    // so recurses no further.
    return SanitizePathComponent(fallback, "_");
  }
  return out;
}

std::string NormalizePath(std::string_view path) {
  bool absolute = !path.empty() && path[0] == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  // The bound includes path.size(): the extra round after a trailing slash sees an empty part and
  // skips it. Results: "/a/./b/../c" gives "/a/c", "/../a" gives "/a", "x/../../y" gives "../y",
  // and "" gives ".".
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." that was itself kept cannot be taken back by the next one, so "../.." stays as it
      // is.
      if (!parts.empty() && parts.back() != "..") parts.pop_back();
      else if (!absolute) parts.push_back(part);
      continue;
    }
    parts.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out += parts[k];
  }
  if (out.empty()) out = ".";
  return out;
}

bool IsPathInside(std::string_view folder, std::string_view path) {
  if (folder.empty() || path.empty()) return false;
  bool folderAbs = folder[0] == '/', pathAbs = path[0] == '/';
  // Comparing a relative with an absolute path would need the current folder, which this lexical
  // test leaves out.
  if (folderAbs != pathAbs) return false;
  std::string f = NormalizePath(folder), p = NormalizePath(path);
  if (f == p) return true;
  std::string_view rest;
  if (f == "/") rest = std::string_view(p).substr(1);
  else if (f == ".") rest = p;
  else if (p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/') rest = std::string_view(p).substr(f.size() + 1);
  else return false;
  // Only a relative path keeps ".." (at its front): what remains must not climb out again.
  return rest != ".." && rest.substr(0, 3) != "../";
}
