// Positions, pieces, case, trimming, replacing and file names.
#include <gtest/gtest.h>

#include <string>

#include "platform/Strings.h"

namespace {

// Checks the string and file name helpers declared in platform/Strings.h by passing them short
// literals and comparing the results. The tests share no state and can run in any order. Several
// walk a table of cases and stream the inputs into the failure message, so that a failing row can
// be told from its neighbours. Text positions count from 1 and 0 means "not found", so a search
// result can go straight into a call that takes an index.
struct CopyCase {
  const char* s;
  int64_t index, count;
  const char* want;
};

// An index below 1 is raised to 1 without shortening the count: -5 with count 2 still gives "ab".
// The row with count INT64_MAX from index 3 rules out computing the end as index + count, which
// would overflow.
TEST(Copy, ClipsOutOfRangeParts) {
  const CopyCase cases[] = {
      {"abcdef", 1, 3, "abc"},   {"abcdef", 0, 2, "ab"},    {"abcdef", -5, 2, "ab"},
      {"abcdef", 4, 100, "def"}, {"abcdef", 6, 1, "f"},     {"abcdef", 7, 1, ""},
      {"abcdef", 2, 0, ""},      {"abcdef", 2, -1, ""},     {"", 1, 1, ""},
      {"abcdef", 3, INT64_MAX, "cdef"}, {"abcdef", INT64_MAX, 1, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Copy(c.s, c.index, c.count), c.want) << c.s << " " << c.index << " " << c.count;
  EXPECT_EQ(Copy("abcdef", 3), "cdef");
}

TEST(Pos, FindsOneBasedPositions) {
  EXPECT_EQ(Pos("c", "abc"), 3);
  EXPECT_EQ(Pos("ab", "abab"), 1);
  EXPECT_EQ(Pos("", "abc"), 0);
  EXPECT_EQ(Pos("x", "abc"), 0);
  EXPECT_EQ(Pos("abcd", "abc"), 0);
  // The result counts from the start of the text, not from the offset: searching from 2 finds the
  // second "ab" at 3. An offset below 1 finds nothing; it is not raised to 1 as the index of Copy
  // is.
  EXPECT_EQ(PosEx("ab", "abab", 2), 3);
  EXPECT_EQ(PosEx("b", "abab", 4), 4);
  EXPECT_EQ(PosEx("a", "abab", 0), 0);
  EXPECT_EQ(PosEx("a", "abab", -1), 0);
  EXPECT_EQ(PosEx("a", "abab", 5), 0);
  EXPECT_EQ(PosEx("ab", "abab", 4), 0);
}

// Unlike Copy, an index outside the text changes nothing, even when index and count together would
// reach into it: 0 with count 2 leaves "abcdef" whole. Only the count is clipped, so 5 with 100
// removes "ef".
TEST(Delete, RemovesOnlyInsideTheText) {
  struct Case {
    int64_t index, count;
    const char* want;
  } cases[] = {
      {2, 2, "adef"}, {1, 1, "bcdef"}, {6, 1, "abcde"}, {5, 100, "abcd"},
      {0, 2, "abcdef"}, {-1, 2, "abcdef"}, {7, 1, "abcdef"}, {2, 0, "abcdef"}, {2, -1, "abcdef"},
  };
  for (const auto& c : cases) {
    std::string s = "abcdef";
    Delete(s, c.index, c.count);
    EXPECT_EQ(s, c.want) << c.index << " " << c.count;
  }
  // The usual idiom: nothing found, nothing removed.
  std::string url = "http://host/file";
  // Pos gives 0 here and Delete ignores index 0. With a "#" present, the oversized count would cut
  // everything from it to the end.
  Delete(url, Pos("#", url), INT32_MAX);
  EXPECT_EQ(url, "http://host/file");
}

// For a text of three characters, 4 is the position just behind the last one, so 4 and 10 both
// append.
TEST(Insert, ClampsThePosition) {
  struct Case {
    int64_t index;
    const char* want;
  } cases[] = {{1, "Xabc"}, {0, "Xabc"}, {-3, "Xabc"}, {2, "aXbc"}, {4, "abcX"}, {10, "abcX"}};
  for (const auto& c : cases) {
    std::string s = "abc";
    Insert("X", s, c.index);
    EXPECT_EQ(s, c.want) << c.index;
  }
}

// The first argument is a set of single characters, not a substring to look for.
TEST(LastDelimiter, FindsTheLastOfAnyDelimiter) {
  EXPECT_EQ(LastDelimiter("/.", "a/b.c"), 4);
  EXPECT_EQ(LastDelimiter("/.", "a.b/c"), 4);
  EXPECT_EQ(LastDelimiter("/", "abc"), 0);
  EXPECT_EQ(LastDelimiter("", "abc"), 0);
  EXPECT_EQ(StringOfChar('-', 3), "---");
  EXPECT_EQ(StringOfChar('-', -1), "");
}

TEST(Utf8CutLength, NeverSplitsASequence) {
  // "a", then e-acute (2 bytes), then the euro sign (3 bytes): 6 bytes.
  const std::string s = "a\xC3\xA9\xE2\x82\xAC";
  // A cut inside a sequence moves back to its start: 5 falls within the euro sign, which begins
  // after byte 3, so 3 is kept.
  const struct {
    size_t n;
    size_t expected;
  } cases[] = {
      {0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 3}, {6, 6}, {99, 6},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8CutLength(s, c.n), c.expected) << c.n;
  EXPECT_EQ(Utf8CutLength("", 5), 0u);
  EXPECT_EQ(Utf8CutLength("\x82\x82", 1), 0u);  // stray continuation bytes: nothing whole to keep
}

TEST(CaseAndTrim, WorkOnAsciiAndKeepOtherBytes) {
  EXPECT_EQ(UpperCase("abc-\xC3\xA9z"), "ABC-\xC3\xA9Z");
  EXPECT_EQ(LowerCase("ABC-\xC3\x89Z"), "abc-\xC3\x89z");
  EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
  // The explicit length is needed because a plain literal would end at its first NUL byte.
  EXPECT_EQ(Trim(std::string("\0x\0", 3)), "x");
  EXPECT_EQ(Trim("\xC3\xA9 "), "\xC3\xA9");  // bytes above 0x7F are text, not blanks
  EXPECT_EQ(TrimLeft("  a  "), "a  ");
  EXPECT_EQ(TrimRight("  a  "), "  a");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_TRUE(SameText("Content-Length", "content-length"));
  EXPECT_FALSE(SameText("abc", "abcd"));
  // Letters are compared with case folded: as raw bytes "c" (0x63) would sort after "D" (0x44).
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_GT(CompareText("abcd", "ABC"), 0);
  EXPECT_EQ(CompareText("ABC", "abc"), 0);
  EXPECT_NE(CompareStr("ABC", "abc"), 0);
  EXPECT_LT(CompareStr("a", "\xC3\xA9"), 0);  // bytes compare unsigned
  EXPECT_TRUE(StartsText("HTTP/", "http/1.1 200"));
  EXPECT_FALSE(StartsText("http/1.1 200 OK", "http"));
  EXPECT_TRUE(EndsText(".FLV", "a.flv"));
  EXPECT_FALSE(EndsText("a.flv", "flv"));
}

// Without rfReplaceAll the first match alone is replaced, and an empty search text leaves the
// input as it is.
TEST(StringReplace, HonoursTheFlags) {
  struct Case {
    const char *s, *from, *to;
    unsigned flags;
    const char* want;
  } cases[] = {
      {"aAaA", "a", "b", rfNone, "bAaA"},
      {"aAaA", "a", "b", rfReplaceAll, "bAbA"},
      {"aAaA", "a", "b", rfReplaceAll | rfIgnoreCase, "bbbb"},
      {"aAaA", "A", "b", rfIgnoreCase, "bAaA"},
      {"aa", "a", "aa", rfReplaceAll, "aaaa"},  // the replacement is not searched again
      {"abc", "", "x", rfReplaceAll, "abc"},
      {"abc", "abc", "", rfReplaceAll, ""},
      {"a\\b\\c", "\\", "/", rfReplaceAll, "a/b/c"},
      {"xyz", "q", "r", rfReplaceAll, "xyz"},
  };
  for (const auto& c : cases) EXPECT_EQ(StringReplace(c.s, c.from, c.to, c.flags), c.want) << c.s << " " << c.from;
  EXPECT_EQ(QuotedStr("it's"), "'it''s'");
  EXPECT_EQ(QuotedStr(""), "''");
}

// The folder loses its trailing delimiter except for the root, where "/" stays. A dot counts as an
// extension only after the last delimiter, and a name such as ".bashrc" is all extension.
TEST(FileNames, SplitAtTheLastDelimiter) {
  struct Case {
    const char *path, *name, *filePath, *dir, *ext;
  } cases[] = {
      {"/a/b/c.txt", "c.txt", "/a/b/", "/a/b", ".txt"},
      {"c.txt", "c.txt", "", "", ".txt"},
      {"/a/", "", "/a/", "/a", ""},
      {"/c.txt", "c.txt", "/", "/", ".txt"},
      {"/a/b.c/d", "d", "/a/b.c/", "/a/b.c", ""},
      {"x.tar.gz", "x.tar.gz", "", "", ".gz"},
      {"/a/.bashrc", ".bashrc", "/a/", "/a", ".bashrc"},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
    EXPECT_EQ(ExtractFilePath(c.path), c.filePath) << c.path;
    EXPECT_EQ(ExtractFileDir(c.path), c.dir) << c.path;
    EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
  }
  EXPECT_EQ(ChangeFileExt("a.flv", ".mp4"), "a.mp4");
  EXPECT_EQ(ChangeFileExt("a.flv", ""), "a");
  EXPECT_EQ(ChangeFileExt("/a/b.c/d", ".txt"), "/a/b.c/d.txt");
  EXPECT_EQ(ChangeFileExt("noext", ".txt"), "noext.txt");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/"), "/a");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/a"), "/a");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
}

}  // namespace
