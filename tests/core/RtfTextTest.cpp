// The text of the description files: what a rich-text document gives and what it leaves out.
#include <gtest/gtest.h>

#include <string>

#include "app/core/RtfText.h"

TEST(RtfText, KeepsTheTextAndLeavesOutTablesAndStyles) {
  const struct {
    const char* name;
    std::string rtf;
    std::string text;
  } cases[] = {
      {"plain text passes", "no rich text {here}", "no rich text {here}"},
      {"tables and styles go",
       R"({\rtf1\ansi{\fonttbl{\f0\fswiss Arial;}}{\colortbl;\red255\green0\blue0;}\f0\cf1\b Bold\b0  text})",
       "Bold text"},
      {"paragraphs, lines and tabs", R"({\rtf1 one\par two\line three\tab four})", "one\ntwo\nthree\tfour"},
      {"code page and unicode characters", R"({\rtf1 caf\'e9 \u8364?5 \uc2\u20320??x})", "caf\xC3\xA9 \xE2\x82\xAC" "5 \xE4\xBD\xA0x"},
      {"escaped braces and backslash", R"({\rtf1 a\{b\}c\\d})", "a{b}c\\d"},
      {"ignorable destinations", R"({\rtf1 before{\*\generator Writer;}{\info{\title T}}after})", "beforeafter"},
      {"a negative unicode value is its 16-bit code", R"({\rtf1 \u-3913?})", "\xEF\x82\xB7"},
      {"a broken escape is left out", "{\\rtf1 ab\\'zc", "abzc"},
  };
  for (const auto& c : cases) EXPECT_EQ(RtfPlainText(c.rtf), c.text) << c.name;
}

TEST(RtfText, StopsAtItsBoundWithoutCuttingACharacter) {
  const std::string rtf = R"({\rtf1 ab\u8364?cd})";
  EXPECT_EQ(RtfPlainText(rtf, 3), "ab");  // the euro sign takes three bytes
  EXPECT_EQ(RtfPlainText(rtf, 5), "ab\xE2\x82\xAC");
  EXPECT_EQ(RtfPlainText(std::string(10000, 'x'), 100).size(), 100u);
  // Groups nested deeper than any document are not followed.
  EXPECT_EQ(RtfPlainText("{\\rtf1 a" + std::string(5000, '{') + "b"), "a");
}
