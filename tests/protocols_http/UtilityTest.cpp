// The path and text helpers of the HTTP client unit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/protocols/http/HttpProt.h"

namespace {

TEST(HttpUtility, DocNameFromPath) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "document.htm"},
      {"/", "document.htm"},
      {"/dir/", "document.htm"},
      {"/dir/?q=a/b.exe", "document.htm"},
      {"/download/setup.exe", "setup.exe"},
      {"/a/b.mp3?x=/c/d.wmv", "b.mp3"},
      {"name.txt", "name.txt"},
      {"/x/" + std::string(300, 'n'), std::string(255, 'n')},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(DocNameFromPath(path), name) << path;
}

TEST(HttpUtility, PathBase) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/a/x.html", "/a/"},
      {"/x.html", "/"},
      {"/a/b/?q=/z/y", "/a/b/"},
      {"http://host/a/b", "http://host/a/"},
      {"mp4:clip", "mp4:"},
      {"plain", ""},
      {"", ""},
  };
  for (const auto& [path, base] : cases) EXPECT_EQ(PathBase(path), base) << path;
}

TEST(HttpUtility, ChangeExtension) {
  EXPECT_EQ(ChangeExtension("setup.exe", "htm"), "setup.htm");
  EXPECT_EQ(ChangeExtension("page", "htm"), "page.htm");
  EXPECT_EQ(ChangeExtension("a.b.c", "htm"), "a.b.htm");
  EXPECT_EQ(ChangeExtension("trailing.", "htm"), "trailing.htm");
}

TEST(HttpUtility, HttpDateText) {
  struct Case {
    int y, mo, d, h, mi, s;
    const char* text;
  };
  const std::vector<Case> cases = {
      {1994, 11, 6, 8, 49, 37, "Sun, 06 Nov 1994 08:49:37"},
      {2000, 1, 1, 0, 0, 0, "Sat, 01 Jan 2000 00:00:00"},
      {2013, 3, 5, 10, 0, 0, "Tue, 05 Mar 2013 10:00:00"},
      {1899, 12, 30, 23, 59, 59, "Sat, 30 Dec 1899 23:59:59"},
      {1899, 12, 29, 12, 0, 0, "Fri, 29 Dec 1899 12:00:00"},
      {2024, 2, 29, 7, 5, 3, "Thu, 29 Feb 2024 07:05:03"},
  };
  for (const auto& tc : cases) {
    TDateTime d = EncodeDate(tc.y, tc.mo, tc.d);
    d += d < 0 ? -EncodeTime(tc.h, tc.mi, tc.s, 0) : EncodeTime(tc.h, tc.mi, tc.s, 0);
    EXPECT_EQ(HttpDateText(d), tc.text);
  }
}

TEST(HttpUtility, Base64TextOfACredential) {
  EXPECT_EQ(Base64Text("user:secret"), "dXNlcjpzZWNyZXQ=");
  EXPECT_EQ(Base64Text("ab"), "YWI=");
  EXPECT_EQ(Base64Text(""), "");
}

}  // namespace
