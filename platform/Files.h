// Files, folders and the program's well-known folders. Folder strings end in "/".
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Strings.h"  // TDateTime

// --- Existence and attributes ----------------------------------------------------------------
// True for an existing file that is not a folder (symbolic links are followed).
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Size in bytes of an existing file; -1 when it is absent or a folder.
int64_t GetFileSize(const std::string& path);
// Time of the last change as local TDateTime; -1 when the file is absent.
TDateTime FileAge(const std::string& path);
bool FileAge(const std::string& path, TDateTime& out);
// Bytes free to the caller on the volume that holds path (or its nearest existing parent);
// 0 on failure.
int64_t DiskFreeBytes(const std::string& path);

// --- Changing files and folders ------------------------------------------------------------
// Creates the folder and every missing parent (mode 0777 before the umask; mode gives another).
// True when the folder exists afterwards; false for an empty path.
bool ForceDirectories(const std::string& path, mode_t mode = 0777);
bool CreateDir(const std::string& path, mode_t mode = 0777);
// Removes a file (never a folder). False when it could not be removed.
bool DeleteFile(const std::string& path);
// Removes an empty folder.
bool RemoveDir(const std::string& path);
// Renames or moves a file or folder. Fails (false, errno EEXIST) when newName exists, as the
// rename of the original platform does.
bool RenameFile(const std::string& oldName, const std::string& newName);
// Renames oldName over newName in one step, replacing newName when it exists.
bool ReplaceFile(const std::string& oldName, const std::string& newName);
// Copies the bytes, permission bits and modification time of src to dst. With failIfExists an
// existing dst is left alone and the copy fails. A failed copy leaves no partial new dst.
bool CopyFile(const std::string& src, const std::string& dst, bool failIfExists);

// Names (not paths) of the entries of dir that match pattern ("*" any run, "?" one character,
// compared without regard to ASCII case, as the original platform does), sorted. Files only
// unless includeDirs; "." and ".." never.
std::vector<std::string> FindFiles(const std::string& dir, std::string_view pattern = "*", bool includeDirs = false);
// The wildcard match that FindFiles uses.
bool MatchesMask(std::string_view name, std::string_view pattern);

// --- Whole reads and writes at a position ------------------------------------------------------
// Writes n bytes at offset of fd with as many pwrite calls as it takes (EINTR repeated); false
// when one fails or writes nothing.
bool WriteAllAt(int fd, const char* p, size_t n, uint64_t offset);
// Reads n bytes at offset of fd with as many pread calls as it takes; false on an error or when
// the file ends first.
bool ReadAllAt(int fd, char* p, size_t n, uint64_t offset);

// --- Well-known folders --------------------------------------------------------------------
// The folder of the running program (from /proc/self/exe). Tests point it elsewhere.
std::string AppDir();
void SetAppDir(const std::string& dir);
// The folder of the program's own writable files (the task list, the settings file, temporary
// files): AppDir while the program may write there, else $XDG_DATA_HOME (else ~/.local/share)
// + "Strevant/", made (mode 0700) when missing. A copy installed for all users thus keeps each
// user's files in the user's own folder.
std::string DataDir();
// The user's documents folder (XDG_DOCUMENTS_DIR of user-dirs.dirs, else ~/Documents).
std::string DocumentsDir();
// $XDG_CONFIG_HOME (else ~/.config) + "Strevant/": the registry store lives here.
std::string ConfigDir();
void SetConfigDir(const std::string& dir);
// $XDG_RUNTIME_DIR, else /tmp: lock files and local sockets.
std::string RuntimeDir();
void SetRuntimeDir(const std::string& dir);
// $TMPDIR, else /tmp.
std::string GetTempPath();
// Creates a new empty file (mode 0600) with a unique name in dir that starts with prefix and
// returns its path; "" when none could be made.
std::string GetTempFileName(const std::string& dir, std::string_view prefix);

// --- Names from outside ----------------------------------------------------------------------
// Makes one path component out of a name that came from outside (a URL, a server, a listing, a
// title): "/" and "\" become "_", control characters are dropped, "." and ".." and names
// left empty become fallback, and the name is cut to 255 bytes at a character boundary
// (keeping a short extension). Never returns an empty or a special name.
std::string SanitizePathComponent(std::string_view name, std::string_view fallback = "_");
// True when path, normalised lexically ("." dropped, ".." taking one component back), is folder
// itself or lies below it. A relative path is never inside an absolute folder and vice versa.
bool IsPathInside(std::string_view folder, std::string_view path);
// The lexical normal form IsPathInside uses: no ".", no "..", no doubled "/"; ".." that would
// climb above the start of a relative path is kept at its front, above "/" it is dropped.
std::string NormalizePath(std::string_view path);
