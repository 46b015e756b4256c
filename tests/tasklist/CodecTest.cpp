// The byte-level reader and writer of the task list file.
#include <gtest/gtest.h>

#include <string>

#include "app/core/TaskListCodec.h"

using namespace tasklist;

namespace {

std::string Hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

}  // namespace

TEST(TaskListCodec, IntegersAreMostSignificantFirst) {
  std::string b;
  TBinWriter w(b);
  w.U8(0xAB);
  w.I32(0x01020304);
  w.I32(-2);
  w.I64(0x0102030405060708LL);
  w.I64(-1);
  w.Str("hi");
  EXPECT_EQ(Hex(b), "ab" "01020304" "fffffffe" "0102030405060708" "ffffffffffffffff" "0002" "6869");

  TBinReader r(b.data(), b.size());
  EXPECT_EQ(r.U8(), 0xAB);
  EXPECT_EQ(r.I32(), 0x01020304);
  EXPECT_EQ(r.I32(), -2);
  EXPECT_EQ(r.I64(), 0x0102030405060708LL);
  EXPECT_EQ(r.I64(), -1);
  EXPECT_EQ(r.Str(), "hi");
  EXPECT_TRUE(r.AtEnd());
}

TEST(TaskListCodec, LongStringsKeepEveryByte) {
  for (size_t len : {size_t(65534), size_t(65535), size_t(70000)}) {
    std::string s(len, 'x');
    s.back() = 'y';
    std::string b;
    TBinWriter w(b);
    w.Str(s);
    w.U8(7);
    // Below the marker the plain 2-byte form; from it on the marker and a 4-byte length.
    EXPECT_EQ(b.size(), len + (len < 65535 ? 2 : 6) + 1) << len;
    TBinReader r(b.data(), b.size());
    EXPECT_EQ(r.Str(), s) << len;
    EXPECT_EQ(r.U8(), 7);
  }
}

TEST(TaskListCodec, DoublesRoundTrip) {
  std::string b;
  TBinWriter w(b);
  w.F64(42.5);
  w.F64(-0.001);
  TBinReader r(b.data(), b.size());
  EXPECT_EQ(r.F64(), 42.5);
  EXPECT_EQ(r.F64(), -0.001);
}

TEST(TaskListCodec, ShortInputRaisesAndConsumesNothing) {
  // A string whose length points past the end, a 4-byte value with 3 bytes, a huge long form.
  const std::string cases[] = {std::string("\x00\x05" "abc", 5), std::string("\x00\x01\x02", 3),
                               std::string("\xff\xff\x7f\xff\xff\xff", 6)};
  for (const std::string& c : cases) {
    TBinReader r(c.data(), c.size());
    if (c.size() == 3) {
      EXPECT_THROW(r.U32(), ETaskListFormat);
    } else {
      EXPECT_THROW(r.Str(), ETaskListFormat);
    }
    EXPECT_EQ(r.Position(), 0u);
  }
}

TEST(TaskListCodec, StringsEndingAtTheLastByteAreRead) {
  // The string's bytes reach exactly the end of the range: read whole, nothing left. One byte
  // fewer in the range and it is refused, the position unchanged.
  for (size_t len : {size_t(0), size_t(1), size_t(300), size_t(65534)}) {
    std::string b;
    TBinWriter(b).Str(std::string(len, 'z'));
    TBinReader r(b.data(), b.size());
    EXPECT_EQ(r.StrView(), std::string(len, 'z')) << len;
    EXPECT_TRUE(r.AtEnd()) << len;
    TBinReader shorter(b.data(), b.size() - 1);
    EXPECT_THROW(shorter.StrView(), ETaskListFormat) << len;
    EXPECT_EQ(shorter.Position(), 0u) << len;
  }
}

TEST(TaskListCodec, CountsAreBoundedByTheBytesLeft) {
  std::string b;
  TBinWriter w(b);
  w.I32(3);
  w.Zeros(3 * 8);
  {
    TBinReader r(b.data(), b.size());
    EXPECT_EQ(r.Count(8, "things"), 3u);
  }
  {
    // One byte short of three 8-byte elements.
    TBinReader r(b.data(), b.size() - 1);
    EXPECT_THROW(r.Count(8, "things"), ETaskListFormat);
  }
  std::string neg;
  TBinWriter(neg).I32(-1);
  TBinReader r(neg.data(), neg.size());
  EXPECT_THROW(r.Count(1, "things"), ETaskListFormat);
  std::string huge;
  TBinWriter(huge).I32(0x7fffffff);
  TBinReader r2(huge.data(), huge.size());
  EXPECT_THROW(r2.Count(0, "things"), ETaskListFormat);
}

TEST(TaskListCodec, BlocksStayInsideTheirLength) {
  std::string b;
  TBinWriter w(b);
  w.U32(4);
  w.I32(99);
  w.U8(1);
  TBinReader r(b.data(), b.size());
  TBinReader block = r.Block("record");
  EXPECT_EQ(block.I32(), 99);
  EXPECT_THROW(block.U8(), ETaskListFormat);  // the byte after the block is not the block's
  EXPECT_EQ(r.U8(), 1);

  std::string bad;
  TBinWriter(bad).U32(10);
  bad += "abc";
  TBinReader r2(bad.data(), bad.size());
  EXPECT_THROW(r2.Block("record"), ETaskListFormat);
}

TEST(TaskListCodec, ErrorsNameTheAbsolutePosition) {
  std::string b;
  TBinWriter w(b);
  w.U32(0);
  w.U32(2);
  w.U8(1);
  w.U8(2);
  TBinReader r(b.data(), b.size(), "svdata");
  r.Skip(4);
  TBinReader block = r.Block("task 1");
  block.U16();
  try {
    block.U8();
    FAIL() << "no error";
  } catch (const ETaskListFormat& e) {
    EXPECT_EQ(std::string(e.what()), "svdata, task 1: truncated byte at byte 10");
  }
}

TEST(TaskListCodec, Crc32MatchesTheStandardCheckValue) {
  EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
  // Continuing over pieces gives the same value as one run.
  EXPECT_EQ(Crc32("6789", 4, Crc32("12345", 5)), 0xCBF43926u);
}
