// Names that servers hand us (URL paths, listing names, playlist references, header file names)
// become local paths only inside the save folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/engine/TaskHooks.h"
#include "app/engine/FileUtils.h"
#include "app/engine/MetaFiles.h"
#include "app/engine/PageParsers.h"
#include "app/engine/UrlKinds.h"
#include "platform/Files.h"

namespace {

const std::string kSaveDir = "/home/user/Documents/Strevant/";

// One plain file name: no separator, not "." or "..", not empty.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// The local paths a task can get from a URL: save folder, optional URL folders, file name.
void ExpectInside(const std::string& url) {
  SCOPED_TRACE(url);
  const std::string dir = UrlDirToLocalPath(url);
  EXPECT_TRUE(dir.empty() || dir.back() == '/');
  for (const std::string& name : {MakeFileNameFromUrl(url), UrlPathFileName(url), MakeStreamFileName(url)}) {
    if (name.empty()) continue;  // UrlPathFileName of an empty URL
    EXPECT_TRUE(IsPlainName(name)) << name;
    EXPECT_TRUE(IsPathInside(kSaveDir, kSaveDir + name)) << name;
    EXPECT_TRUE(IsPathInside(kSaveDir, kSaveDir + dir + name)) << dir << name;
    // Strictly below the folder: never the folder itself.
    EXPECT_NE(NormalizePath(kSaveDir + dir + name), NormalizePath(kSaveDir)) << dir << name;
  }
}

TEST(PathTraversal, UrlPathsStayInTheSaveFolder) {
  const char* urls[] = {
      "http://h.example/../../../etc/passwd",
      "http://h.example/..",
      "http://h.example/../",
      "http://h.example/.",
      "http://h.example/./../x/..",
      "http://../../x.mp3",
      "http://..:80/..",
      "http://h.example/%2e%2e/%2e%2e/x",
      "http://h.example/..%2f..%2f..%2fetc%2fpasswd",
      "http://h.example/a%2f..%2f..%2fb",
      "http://h.example\\..\\..\\x/y.mp3",
      "http://h.example/a\\..\\..\\b.mp3",
      "ftp://h.example/pub/../../../root/.ssh/authorized_keys",
      "ftp://h.example//abs/file",
      "mms://h.example/../",
      "rtsp://h.example/../../x.rm",
      "rtmp://h.example/app<playpath>../../../etc/x<swfUrl>http://h.example/p.swf",
      "rtmp://h.example/app<playpath>..<swfUrl>x",
      "rtmp://h.example/app<playpath>..X",
      "/../../abs/path.mp3",
      "../../relative.mp3",
      "..",
      "",
      "http://h.example/tab\tand\nnewline/x\x01y.mp3",
      "http://h.example/ctrl/\x7f",
  };
  for (const char* url : urls) ExpectInside(url);
}

TEST(PathTraversal, ListingNamesStayInTheSaveFolder) {
  const char* unixNames[] = {"..", ".", "../../etc/passwd", "a/../../b", "..\\..\\x", "/etc/passwd", "  ..  ",
                             "normal file.mp3", "...", "x/"};
  const char* dosNames[] = {"..", "..\\..\\x.exe", "a/b", "C:\\Windows\\x", "normal.mp3", "..."};
  std::vector<std::string> accepted;
  for (const char* n : unixNames) {
    std::string name, size, date, permissions, group;
    if (ParseFtpUnixListLine(std::string("-rw-r--r-- 1 o g 5 Jan 1 10:00 ") + n, name, size, date, permissions, group))
      accepted.push_back(name);
  }
  for (const char* n : dosNames) {
    std::string name, size, date;
    if (ParseFtpDosListLine(std::string("2020-01-01 10:00 5 ") + n, name, size, date)) accepted.push_back(name);
  }
  // Only names of one entry of the listed folder come through.
  EXPECT_EQ(accepted, (std::vector<std::string>{"..\\..\\x", "normal file.mp3", "...", "normal.mp3", "..."}));
  for (const std::string& name : accepted) {
    ExpectInside("ftp://h.example/pub/" + name);
    ExpectInside("ftp://h.example/pub/" + name + "/");
  }
}

TEST(PathTraversal, PlaylistReferencesAndHeaderNamesStayInTheSaveFolder) {
  for (const char* ref : {"../../../etc/x.wmv", "/../x.wmv", "..", "./../.."}) {
    ExpectInside(AbsoluteAsxReference(ref, "http://h.example/dir/list.asx"));
  }
  for (const char* header : {"\"..\"", "../../x.exe", "..\\..\\x.exe", ".", "a/../../b?x=/../.."}) {
    std::string name = CleanFileName(header);
    SCOPED_TRACE(header);
    if (name.empty()) continue;
    EXPECT_TRUE(IsPlainName(name)) << name;
    EXPECT_TRUE(IsPathInside(kSaveDir, kSaveDir + name)) << name;
  }
}

// The one path builder: every name, whatever it holds, ends strictly below the save folder, and
// ordinary names land exactly at save folder + URL folders + name.
TEST(PathTraversal, ThePathBuilderKeepsEveryNameBelowTheSaveFolder) {
  InstallUrlTaskHooks();
  const std::string url = "http://h.example/music/live/x.mp3";
  struct Case {
    const char* saveDir;
    bool urlFolders;
    const char* name;
    const char* expected;  // the whole path
  } cases[] = {
      {"/s/", false, "a.mp3", "/s/a.mp3"},
      {"/s", false, "a.mp3", "/s/a.mp3"},  // a folder without its final "/"
      {"/s/", true, "a.mp3", "/s/h.example/music/live/a.mp3"},
      {"/s/", false, "../../etc/passwd", "/s/passwd"},
      {"/s/", true, "../../../../x.mp3", "/s/x.mp3"},
      {"/s/", false, "/etc/passwd", "/s/etc/passwd"},  // a name is never absolute: it joins below
      {"/s/", false, "..", "/s/x.mp3"},                // nothing of it is left: a name from the URL
      {"/s/", false, "", "/s/x.mp3"},
      {"/s/", false, "sub/../..", "/s/x.mp3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.saveDir) + " + " + c.name);
    const std::string path = SaveFolderPath(c.saveDir, url, c.urlFolders, c.name);
    EXPECT_EQ(path, c.expected);
    EXPECT_TRUE(IsPathInside(c.saveDir, path));
    EXPECT_NE(NormalizePath(path), NormalizePath(c.saveDir));
  }
  // URL folders that try to climb are dropped level by level.
  EXPECT_EQ(SaveFolderPath("/s/", "ftp://h.example/../../up/f.bin", true, "f.bin"), "/s/h.example/up/f.bin");
  EXPECT_EQ(SaveFolderOf("/s", "ftp://h.example/pub/f.bin", true), "/s/h.example/pub/");
  EXPECT_EQ(SaveFolderOf("/s", "ftp://h.example/pub/f.bin", false), "/s/");
}

}  // namespace
