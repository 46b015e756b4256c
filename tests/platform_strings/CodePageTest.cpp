// Code-page conversion: the code pages peers use, round trips and damaged input.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/CodePage.h"

namespace {

const std::string kZhongWen = "\xE4\xB8\xAD\xE6\x96\x87";  // 中文 in UTF-8
const std::string kZhongWenGb = "\xD6\xD0\xCE\xC4";          // the same in GB2312
// U+FFFD as UTF-8, the mark left in the output for unreadable input; a readable character that the
// target page lacks becomes '?' instead.
const std::string kFffd = "\xEF\xBF\xBD";

TEST(CodePage, KnownEncodingsBothWays) {
  struct Case {
    const char* codePage;
    // std::string, because the UTF-16LE rows hold zero bytes: they are built with an explicit
    // length of 4, or the text would end at the first zero.
    std::string utf8, bytes;
  } cases[] = {
      {"gb2312", kZhongWen, kZhongWenGb},
      {"GBK", kZhongWen, kZhongWenGb},
      {"CP936", kZhongWen, kZhongWenGb},
      {"Latin-1", "caf\xC3\xA9", "caf\xE9"},
      {"ISO-8859-1", "\xC2\x80", "\x80"},
      {"CP1252", "\xE2\x82\xAC 5", "\x80 5"},  // the euro sign
      {"UTF-16LE", "A\xE4\xB8\xAD", std::string("A\0\x2D\x4E", 4)},
      {"UTF-16LE", "\xF0\x9F\x98\x80", std::string("\x3D\xD8\x00\xDE", 4)},  // a surrogate pair
      {"UTF-8", "plain", "plain"},
  };
  for (const auto& c : cases) {
    // Preset to the opposite of what is expected, so the check fails if the call leaves it
    // unwritten.
    bool ok = false;
    EXPECT_EQ(FromUtf8(c.utf8, c.codePage, &ok), c.bytes) << c.codePage;
    EXPECT_TRUE(ok) << c.codePage;
    ok = false;
    EXPECT_EQ(ToUtf8(c.bytes, c.codePage, &ok), c.utf8) << c.codePage;
    EXPECT_TRUE(ok) << c.codePage;
  }
}

TEST(CodePage, Gb2312LabelReadsGbkText) {
  // "們" is GBK 0x82 0x83 but not in GB2312; pages labelled gb2312 carry such text.
  bool ok = false;
  EXPECT_EQ(ToUtf8("\x82\x83", "gb2312", &ok), "\xE5\x80\x91");
  EXPECT_TRUE(ok);
  // Writing gb2312 stays within GB2312.
  EXPECT_EQ(FromUtf8("\xE5\x80\x91", "gb2312", &ok), "?");
  EXPECT_FALSE(ok);
}

TEST(CodePage, DamagedInputIsReplacedNotLost) {
  struct Case {
    // Some literals are split, as in "a\xFF" "b", because a \x escape takes every hex digit that
    // follows and the b would join the number.
    std::string in;
    const char *from, *to;
    // The number of marks matters: the cut-off E4 B8 is a valid beginning and gives one mark,
    // while A0 can't follow ED, so ED A0 80 gives one for each byte.
    std::string want;
  } cases[] = {
      {"a\xFF" "b", "UTF-8", "UTF-8", "a" + kFffd + "b"},
      {"\xC0\xAF", "UTF-8", "UTF-8", kFffd + kFffd},  // an overlong '/' never becomes '/'
      {"\xED\xA0\x80", "UTF-8", "UTF-8", kFffd + kFffd + kFffd},  // an encoded surrogate
      {"ok\xE4\xB8", "UTF-8", "UTF-8", "ok" + kFffd},  // cut off at the end
      {"\xD6\xD0\xD6", "gb2312", "UTF-8", "\xE4\xB8\xAD" + kFffd},
      {"A\xFF\xFF" "B", "GBK", "UTF-8", "A" + kFffd + kFffd + "B"},
      {std::string("A\0B", 3), "UTF-16LE", "UTF-8", "A" + kFffd},  // odd length
      {std::string("\x00\xD8" "A\0", 4), "UTF-16LE", "UTF-8", kFffd + "A"},  // lone surrogate
      {"\xE4\xB8\xAD" "x", "UTF-8", "Latin-1", "?x"},  // not in the target code page
      {"\xF0\x9F\x98\x80", "UTF-8", "GBK", "?"},
      {"\xE2\x82\xAC", "UTF-8", "UTF-16LE", "\xAC\x20"},
  };
  for (const auto& c : cases) {
    bool ok = true;
    const std::string out = ConvertCodePage(c.in, c.from, c.to, &ok);
    EXPECT_EQ(out, c.want) << c.from << "->" << c.to;
    // Success is derived from the expected text: a U+FFFD or '?' in it stands for a replacement,
    // so ok must be false. This holds only while no row has either character in its own input.
    const bool clean = c.want.find(kFffd) == std::string::npos && c.want.find('?') == std::string::npos;
    EXPECT_EQ(ok, clean) << c.from << "->" << c.to;
  }
}

TEST(CodePage, UnknownCodePageFailsClearly) {
  bool ok = true;
  EXPECT_EQ(ConvertCodePage("abc", "no-such-code-page", "UTF-8", &ok), "");
  EXPECT_FALSE(ok);
  ok = true;
  EXPECT_EQ(ConvertCodePage("abc", "UTF-8", "", &ok), "");
  EXPECT_FALSE(ok);
  ok = false;
  // Empty input gives the same "" as an unknown page, so only ok tells the two apart.
  EXPECT_EQ(ConvertCodePage("", "gb2312", "UTF-8", &ok), "");
  EXPECT_TRUE(ok);
  EXPECT_EQ(ConvertCodePage("abc", "UTF-8", "UTF-8"), "abc");  // ok is optional
}

TEST(CodePage, Utf16Helpers) {
  const std::string text = "Mms \xE4\xB8\xAD \xF0\x9F\x98\x80 \xC3\xA9";
  const std::u16string u = Utf8ToUtf16(text);
  EXPECT_EQ(u, u"Mms \u4E2D \U0001F600 \u00E9");
  EXPECT_EQ(Utf16ToUtf8(u), text);
  EXPECT_EQ(Utf16LEBytesToUtf8(Utf8ToUtf16LEBytes(text)), text);
  bool ok = true;
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xDC00'), &ok), kFffd);
  EXPECT_FALSE(ok);
  EXPECT_EQ(Utf8ToUtf16("\xFF", &ok), u"\uFFFD");
  EXPECT_FALSE(ok);
  EXPECT_EQ(Utf8ToUtf16(""), u"");
}

TEST(CodePage, LargeInputGrowsTheBuffer) {
  std::string gb;
  std::string utf8;
  for (int i = 0; i < 20000; ++i) {
    gb += kZhongWenGb;
    utf8 += kZhongWen;
  }
  // 20,000 rounds make 80,000 bytes of GB2312 and 120,000 of UTF-8; the bad last byte must still
  // get its mark at the very end.
  gb += "\xFF";
  utf8 += kFffd;
  EXPECT_EQ(ToUtf8(gb, "gb2312"), utf8);
  // The three-byte mark and the single 0xFF are cut off first, as the mark doesn't convert back to
  // that byte.
  EXPECT_EQ(FromUtf8(utf8.substr(0, utf8.size() - 3), "gb2312"), gb.substr(0, gb.size() - 1));
}

TEST(CodePage, ConvertsFromManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  // One slot per thread, sized before the threads start, so the counters need no lock; they are
  // read only after the joins.
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 200; ++i) {
        if (ToUtf8(kZhongWenGb, "gb2312") != kZhongWen) ++failures[t];
        if (Utf16LEBytesToUtf8(Utf8ToUtf16LEBytes(kZhongWen)) != kZhongWen) ++failures[t];
      }
    });
  for (auto& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

TEST(Utf8, Validity) {
  // C0 AF and E0 80 80 are overlong, ED A0 80 is a surrogate, and F4 90 80 80 would be U+110000,
  // one past the last code point.
  struct Case {
    std::string s;
    bool valid;
  } cases[] = {
      {"", true},          {"ascii", true},          {kZhongWen, true},        {"\xF0\x9F\x98\x80", true},
      {"\xFF", false},     {"\xC0\xAF", false},      {"\xE0\x80\x80", false},  {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false}, {"\xE4\xB8", false}, {"\x80", false},      {"\xC3\xA9", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.s), c.valid) << c.s;
}

}  // namespace
