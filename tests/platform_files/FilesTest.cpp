/*
 * Checks the file helpers against a real temporary folder: moving, copying, deleting, searching,
 * dating and locating files, then the two functions that keep names and paths inside a folder. A
 * test builds its own TempDir, sets up files with WriteWholeFile, calls the helper and looks at
 * the disk again through ReadWholeFile, stat or FindFiles, so a helper's return value is checked
 * against what really happened. The folder lookups also depend on environment variables and on
 * settings that outlive a call, which is why that test changes them in a strict order. The path
 * tests at the end work on text and need no files.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

using EnvGuard = testsupport::TScopedEnv;

// RenameFile gives up when the target exists, while ReplaceFile overwrites it. The steps build on
// one another: "A" moves from a to c, and then from c over b.
TEST(Files, RenameRefusesToReplaceAnExistingFile) {
  testsupport::TempDir dir;
  std::string a = dir / "a.txt", b = dir / "b.txt", c = dir / "c.txt";
  WriteWholeFile(a, "A");
  WriteWholeFile(b, "B");
  // Cleared first, so that the EEXIST below must come from this call and not from an earlier one.
  errno = 0;
  EXPECT_FALSE(RenameFile(a, b));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(ReadWholeFile(a), "A");
  EXPECT_EQ(ReadWholeFile(b), "B");

  // The target c does not exist yet, so the same call that failed for b now succeeds and a
  // disappears.
  EXPECT_TRUE(RenameFile(a, c));
  EXPECT_FALSE(FileExists(a));
  EXPECT_EQ(ReadWholeFile(c), "A");
  EXPECT_FALSE(RenameFile(a, dir / "d.txt"));  // source gone

  // Folders move too, and are not replaced either.
  ASSERT_TRUE(ForceDirectories(dir / "f1/sub"));
  // f2 stays empty on purpose. POSIX rename() replaces an empty folder without complaint, so this
  // case would fail if RenameFile were a bare rename().
  ASSERT_TRUE(ForceDirectories(dir / "f2"));
  EXPECT_FALSE(RenameFile(dir / "f1", dir / "f2"));
  EXPECT_TRUE(RenameFile(dir / "f1", dir / "f3"));
  EXPECT_TRUE(DirectoryExists(dir / "f3/sub"));

  // At this point c holds "A" and b still holds "B"; afterwards b must hold "A" and c must be
  // gone.
  EXPECT_TRUE(ReplaceFile(c, b));
  EXPECT_FALSE(FileExists(c));
  EXPECT_EQ(ReadWholeFile(b), "A");
}

TEST(Files, CopyFileKeepsBytesModeAndTimeAndHonoursFailIfExists) {
  testsupport::TempDir dir;
  std::string src = dir / "src.bin", dst = dir / "dst.bin";
  std::string data(300000, '\0');
  // Since 7 is odd, i * 7 runs through all 256 byte values before it repeats, so zero bytes and
  // line ends are copied too. The size is no multiple of 4096 (73 blocks and 992 bytes), which
  // leaves a partial block at the end.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  WriteWholeFile(src, data);
  // chmod is not subject to the umask, so the source has exactly 0640 whatever mode it was created
  // with.
  chmod(src.c_str(), 0640);
  // The first entry is the access time, the second the modification time. They differ, so a copy
  // that mixed them up would fail the check of st_mtim.
  struct timespec times[2] = {{1000000000, 0}, {1500000000, 0}};
  utimensat(AT_FDCWD, src.c_str(), times, 0);

  ASSERT_TRUE(CopyFile(src, dst, true));
  EXPECT_EQ(ReadWholeFile(dst), data);
  struct stat st {};
  ASSERT_EQ(stat(dst.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1500000000);

  // New content in the target shows which call wrote: with true the copy is refused and "old"
  // stays, with false the 300000 bytes replace it.
  WriteWholeFile(dst, "old");
  EXPECT_FALSE(CopyFile(src, dst, true));
  EXPECT_EQ(ReadWholeFile(dst), "old");
  EXPECT_TRUE(CopyFile(src, dst, false));
  EXPECT_EQ(ReadWholeFile(dst), data);
  // Onto itself: nothing is lost.
  EXPECT_TRUE(CopyFile(src, src, false));
  EXPECT_EQ(ReadWholeFile(src), data);
  // No source: the old target stays and no stray file is left.
  EXPECT_FALSE(CopyFile(dir / "absent", dst, false));
  EXPECT_EQ(ReadWholeFile(dst), data);
  // The exact list also proves that the failed copy left no temporary file behind.
  EXPECT_EQ(FindFiles(dir.path()), (std::vector<std::string>{"dst.bin", "src.bin"}));
}

TEST(Files, ExistenceSizesFoldersAndDeletion) {
  testsupport::TempDir dir;
  std::string f = dir / "x/y/z/file.bin";
  EXPECT_FALSE(ForceDirectories(""));
  EXPECT_TRUE(ForceDirectories(dir / "x/y/z/"));
  EXPECT_TRUE(ForceDirectories(dir / "x/y/z"));  // already there
  WriteWholeFile(f, "12345");
  // file.bin is a regular file, so no folder can be made below it and the call must report
  // failure.
  EXPECT_FALSE(ForceDirectories(f + "/below"));  // a file is in the way
  EXPECT_TRUE(FileExists(f));
  EXPECT_FALSE(FileExists(dir / "x"));
  EXPECT_TRUE(DirectoryExists(dir / "x"));
  EXPECT_FALSE(DirectoryExists(f));
  EXPECT_EQ(GetFileSize(f), 5);
  // A folder and a missing path both give -1, so a caller can tell them from an empty file but not
  // from each other.
  EXPECT_EQ(GetFileSize(dir / "x"), -1);
  EXPECT_EQ(GetFileSize(dir / "nothing"), -1);

  EXPECT_FALSE(DeleteFile(dir / "x"));  // never a folder
  // The order matters from here on: z can be removed only after file.bin has been deleted, and a
  // second DeleteFile of the same file must fail.
  EXPECT_FALSE(RemoveDir(dir / "x/y/z"));  // not empty
  EXPECT_TRUE(DeleteFile(f));
  EXPECT_FALSE(DeleteFile(f));
  EXPECT_TRUE(RemoveDir(dir / "x/y/z"));
  EXPECT_FALSE(DirectoryExists(dir / "x/y/z"));
}

TEST(Files, FileAgeIsLocalTime) {
  testsupport::TempDir dir;
  std::string f = dir / "dated";
  WriteWholeFile(f, "x");
  struct tm tm {};
  // tm_year counts from 1900 and tm_mon from 0, so these fields mean 2 January 2020, 03:04:05.
  tm.tm_year = 2020 - 1900;
  tm.tm_mon = 0;
  tm.tm_mday = 2;
  tm.tm_hour = 3;
  tm.tm_min = 4;
  tm.tm_sec = 5;
  // -1 lets mktime work out whether summer time applies. With 0 the result would be an hour off in
  // zones that have summer time in January.
  tm.tm_isdst = -1;
  struct timespec times[2] = {{mktime(&tm), 0}, {mktime(&tm), 0}};
  // The expected value is whole days plus the fraction of the day: 3 * 3600 + 4 * 60 + 5 = 11045
  // seconds, and 11045 / 86400 is about 0.12784. The tolerance of 1e-9 days is roughly 0.09
  // milliseconds.
  ASSERT_EQ(utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
  // 2020-01-02 is day 43832 after 1899-12-30.
  EXPECT_NEAR(FileAge(f), 43832 + (3 * 3600 + 4 * 60 + 5) / 86400.0, 1e-9);
  EXPECT_EQ(FileAge(dir / "absent"), -1);
  // This overload hands the date back through its second argument and reports a missing file by
  // returning false, not by a -1 date.
  TDateTime dt = 0;
  EXPECT_FALSE(FileAge(dir / "absent", dt));
}

TEST(Files, FindFilesMatchesWildcardsWithoutCase) {
  testsupport::TempDir dir;
  for (const char* n : {"sveng.ini", "SVCHS.INI", "readme.txt", "a.ini.bak", "noext", "ab"}) WriteWholeFile(dir / n, "");
  // A folder whose name matches "*.ini". The table below must not list it, because folders are
  // left out unless the third argument asks for them.
  ASSERT_TRUE(ForceDirectories(dir / "sub.ini"));
  struct Case {
    const char* pattern;
    std::vector<std::string> names;
  } cases[] = {
      {"*.ini", {"SVCHS.INI", "sveng.ini"}},
      {"*", {"SVCHS.INI", "a.ini.bak", "ab", "noext", "readme.txt", "sveng.ini"}},
      {"*.*", {"SVCHS.INI", "a.ini.bak", "ab", "noext", "readme.txt", "sveng.ini"}},
      {"sv???.ini", {"SVCHS.INI", "sveng.ini"}},
      {"?", {}},
      {"??", {"ab"}},
      {"*ext", {"noext"}},
      {"*.ini*", {"SVCHS.INI", "a.ini.bak", "sveng.ini"}},
  };
  for (const auto& c : cases) EXPECT_EQ(FindFiles(dir.path(), c.pattern), c.names) << c.pattern;
  EXPECT_EQ(FindFiles(dir.path(), "*.ini", true), (std::vector<std::string>{"SVCHS.INI", "sub.ini", "sveng.ini"}));
  EXPECT_TRUE(FindFiles(dir / "absent", "*").empty());
}

TEST(Files, DiskFreeBytesOfAFolderNotMadeYet) {
  testsupport::TempDir dir;
  EXPECT_GT(DiskFreeBytes(dir.path()), 0);
  // A folder not made yet reads the file system it would be made on. Other programs write to
  // that file system meanwhile, so the two readings agree only roughly.
  const double notMade = static_cast<double>(DiskFreeBytes(dir / "not/made/yet/"));
  const double made = static_cast<double>(DiskFreeBytes(dir.path()));
  EXPECT_GT(notMade, 0);
  EXPECT_NEAR(notMade, made, 512.0 * 1024 * 1024);
  EXPECT_EQ(DiskFreeBytes(""), 0);
}

// The lookups follow environment variables until a Set call overrides them. The blocks limit the
// life of the guards, so each group of checks runs with its own variables.
TEST(Files, WellKnownFolders) {
  std::string app = AppDir();
  ASSERT_FALSE(app.empty());
  EXPECT_EQ(app.back(), '/');
  // The application folder is where the running program lies, so this check relies on the test
  // binary being named test_platform_files.
  EXPECT_TRUE(FileExists(app + "test_platform_files"));

  testsupport::TempDir dir;
  {
    EnvGuard home("HOME", dir.path() + "home");
    EnvGuard xdg("XDG_CONFIG_HOME", dir.path() + "cfg");
    SetConfigDir("");
    EXPECT_EQ(ConfigDir(), dir.path() + "cfg/Strevant/");
    EXPECT_EQ(DocumentsDir(), dir.path() + "home/Documents/");
    ASSERT_TRUE(ForceDirectories(dir / "cfg"));
    // The file is looked up below XDG_CONFIG_HOME and beats the plain Documents folder used above.
    // $HOME in it is expanded from the variable, and a closing slash is added.
    WriteWholeFile(dir / "cfg/user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(DocumentsDir(), dir.path() + "home/Dokumente/");
    // Rewriting the file changes the very next answer, so DocumentsDir must not keep an earlier
    // result. An absolute path is taken as it stands.
    WriteWholeFile(dir / "cfg/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
    EXPECT_EQ(DocumentsDir(), "/srv/docs/");
  }
  {
    EnvGuard home("HOME", dir.path() + "home");
    // A relative value does not count, so the lookup falls back to .config below HOME.
    EnvGuard xdg("XDG_CONFIG_HOME", "relative/is/ignored");
    EXPECT_EQ(ConfigDir(), dir.path() + "home/.config/Strevant/");
  }
  {
    EnvGuard rt("XDG_RUNTIME_DIR", dir.path());
    SetRuntimeDir("");
    EXPECT_EQ(RuntimeDir(), dir.path());
    // The folder is given without a closing slash, and RuntimeDir must add one, since callers
    // append names directly.
    SetRuntimeDir(dir / "rt");
    EXPECT_EQ(RuntimeDir(), dir.path() + "rt/");
    SetRuntimeDir("");
  }
  // An explicit folder is used as it is, without the program's subfolder that the XDG lookup
  // appends.
  SetConfigDir(dir / "conf");
  EXPECT_EQ(ConfigDir(), dir.path() + "conf/");
  SetConfigDir("");
  SetAppDir(dir.path());
  EXPECT_EQ(AppDir(), dir.path());
  SetAppDir("");
  EXPECT_EQ(AppDir(), app);

  // Both calls use the same prefix and must still give different names. The file already exists on
  // return, which keeps the name reserved.
  std::string t1 = GetTempFileName(dir.path(), "sv"), t2 = GetTempFileName(dir.path(), "sv");
  ASSERT_FALSE(t1.empty());
  EXPECT_NE(t1, t2);
  // The compared length is the folder plus 2, the length of "sv".
  EXPECT_EQ(t1.compare(0, dir.path().size() + 2, dir.path() + "sv"), 0) << t1;
  EXPECT_TRUE(FileExists(t1));
  struct stat st {};
  ASSERT_EQ(stat(t1.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(GetTempFileName(dir / "absent", "sv"), "");
}

TEST(PathSanitiser, SanitizePathComponent) {
  struct Case {
    // std::string rather than const char*, because one input holds a zero byte. Its length of 8 is
    // given explicitly: 3 + 1 + 4.
    std::string in;
    std::string out;
  } cases[] = {
      {"movie.flv", "movie.flv"},
      {"", "fallback"},
      {".", "fallback"},
      {"..", "fallback"},
      {"...", "..."},
      {"../etc/passwd", ".._etc_passwd"},
      {"a/../..", "a_.._.."},
      {"..\\..\\boot.ini", ".._.._boot.ini"},
      {"/abs", "_abs"},
      {"tab\there\r\nnew\x7f", "tabherenew"},
      {std::string("nul\0byte", 8), "nulbyte"},
      {"\x01\x02", "fallback"},
      {".\n.", "fallback"},  // becomes ".." once the control character is gone
      {"\xe4\xb8\xad\xe6\x96\x87.mp3", "\xe4\xb8\xad\xe6\x96\x87.mp3"},
  };
  // The rows show the steps: "/" and "\" become "_", control characters vanish, and what is then
  // empty, "." or ".." gives way to the fallback. So "../etc/passwd" turns into ".._etc_passwd",
  // where the dots are harmless as part of a longer name.
  for (const auto& c : cases) EXPECT_EQ(SanitizePathComponent(c.in, "fallback"), c.out) << "input: " << c.in;
  // An unsafe fallback is made safe too; the result is never empty.
  EXPECT_EQ(SanitizePathComponent("..", ".."), "_");
  // The fallback passes through the same replacement, so its slash becomes "_" as well.
  EXPECT_EQ(SanitizePathComponent("", "a/b"), "a_b");
  EXPECT_EQ(SanitizePathComponent(""), "_");

  // Long names are cut to 255 bytes on a character boundary, keeping the extension.
  std::string longName;
  for (int i = 0; i < 200; ++i) longName += "\xe4\xb8\xad";  // 600 bytes of 3-byte characters
  std::string cut = SanitizePathComponent(longName + ".mp4", "x");
  // ".mp4" leaves 255 - 4 = 251 bytes. 83 characters of 3 bytes fill 249 of them, which makes 253
  // in all and lies between the two limits.
  EXPECT_LE(cut.size(), 255u);
  EXPECT_GE(cut.size(), 250u);
  EXPECT_EQ(cut.substr(cut.size() - 4), ".mp4");
  EXPECT_EQ((cut.size() - 4) % 3, 0u) << "a character was split";
}

// The comparison goes by resolved path components, not by leading text. "/save/a/../../a.flv"
// resolves to "/a.flv" and is outside, and "/saved/a" is outside although it starts with "/save".
// A relative path and an absolute one do not match, since the current folder is not consulted.
TEST(PathSanitiser, IsPathInside) {
  struct Case {
    const char* folder;
    const char* path;
    bool inside;
  } cases[] = {
      {"/save/", "/save/a.flv", true},
      {"/save", "/save/sub/a.flv", true},
      {"/save/", "/save/", true},
      {"/save/", "/save", true},
      {"/save/", "/save/../a.flv", false},
      {"/save/", "/save/a/../../a.flv", false},
      {"/save/", "/save/a/../b.flv", true},
      {"/save/", "/save/./a/./b", true},
      {"/save/", "/save//a", true},
      {"/save/", "/saved/a", false},
      {"/save/", "/sav", false},
      {"/save/", "/", false},
      {"/save/", "/save/..", false},
      {"/save/", "/save/a/..", true},
      {"/save/", "save/a", false},
      {"/save/", "", false},
      {"", "/save/a", false},
      {"/", "/anything/at/all", true},
      {"/", "/../../etc", true},  // ".." above "/" stays at "/"
      {"/save/x/../", "/save/a", true},
      {"rel", "rel/a", true},
      {"rel", "rel/../../a", false},
      {"rel", "/rel/a", false},
      {".", "a/b", true},
      {".", "../a", false},
      {"..", "../a", true},
      {"..", "../../a", false},
      {"../a", "../a/b", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPathInside(c.folder, c.path), c.inside) << c.folder << " | " << c.path;
  // What the sanitiser makes from hostile names always stays inside.
  for (const char* hostile : {"..", ".", "../../x", "/etc/passwd", "a/../..", "..\\.."})
    EXPECT_TRUE(IsPathInside("/save/", "/save/" + SanitizePathComponent(hostile, "file"))) << hostile;
}

}  // namespace
