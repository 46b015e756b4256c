#include <gtest/gtest.h>

#include <string>

#include "app/engine/Base64.h"

namespace {

using namespace std::string_literals;

TEST(Base64, EncodesAndDecodesTheStandardForms) {
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"Man", "TWFu"},
      {"Ma", "TWE="},
      {"M", "TQ=="},
      {"\xFF\x00\x80"s, "/wCA"},
      {"a\0b"s, "YQBi"},
      {"", ""},
      {"user:pass word", "dXNlcjpwYXNzIHdvcmQ="},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Base64Encode(c.bytes), c.text);
    EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
  }
}

TEST(Base64, EncodesLongInputWithoutLineBreaks) {
  std::string bytes(300, '\x5A');
  std::string text = Base64Encode(bytes);
  EXPECT_EQ(text.size(), 400u);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(Base64Decode(text), bytes);
}

TEST(Base64, DecodesTheLastGroupByItsFirstPadding) {
  struct Case {
    std::string text;
    std::string bytes;
  } cases[] = {
      {"TQ==TQ==", "M\0\0M"s},  // padding inside counts as "A" and that group gives three bytes
      {"TQ=x", "M"},            // "=" third: one byte, whatever the fourth holds
      {"TWE=", "Ma"},
      {"=AAA", ""},             // "=" first or second: nothing
      {"T=AA", ""},
      {"TWF", "Ma@"},           // three characters without "=": three bytes, the fourth is 0
      {"T-_A", "\x4C\x00\x00"s},  // URL-safe characters are not in the alphabet: value 0
  };
  for (const Case& c : cases) EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
}

TEST(Base64, LineBreaksShiftTheGrouping) {
  std::string bytes = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string text = Base64Encode(bytes);
  std::string broken = text.substr(0, 20) + "\r\n" + text.substr(20);
  EXPECT_NE(Base64Decode(broken), bytes);
  EXPECT_EQ(Base64Decode(text), bytes);
}

}  // namespace
