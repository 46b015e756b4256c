// Integer and float conversion, picture formats and printf-style formatting.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/Strings.h"

namespace {

TEST(StrToInt, ReadsDecimalAndHexadecimal) {
  struct Case {
    const char* s;
    // Hexadecimal is read as a bit pattern: $FFFFFFFF fills all 32 bits and gives -1, while the
    // decimal 2147483648 is an overflow. A minus sign applies after reading, so -$10 is -16.
    int32_t want;
  } cases[] = {
      {"123", 123},          {" 42 ", 42},          {"\t7\r\n", 7},        {"-7", -7},
      {"+7", 7},             {"007", 7},            {"$FF", 255},          {"$ff", 255},
      {"0x1f", 31},          {"0X1F", 31},          {"x10", 16},           {"-$10", -16},
      {"$FFFFFFFF", -1},     {"$7FFFFFFF", INT32_MAX}, {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN}, {"0", 0},         {"-0", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StrToInt(c.s), c.want) << c.s;
    // A start value that no row expects, so a call that returns true without writing is caught.
    int32_t v = 99;
    EXPECT_TRUE(TryStrToInt(c.s, v)) << c.s;
    EXPECT_EQ(v, c.want);
  }
}

TEST(StrToInt, RejectsBadTextAndOverflow) {
  // Blanks are accepted around a number but not inside it, a prefix or sign needs digits after it,
  // and $100000000 needs 33 bits.
  const char* bad[] = {"",   " ",   "2147483648", "-2147483649", "12a", "1 2", "0x", "$",  "-",
                       "+",  "1.0", "1e3",        "$100000000",  "--1", "0xG", "99999999999999999999"};
  for (const char* s : bad) {
    int32_t v = 99;
    EXPECT_FALSE(TryStrToInt(s, v)) << s;
    EXPECT_EQ(v, 99) << "untouched on failure: " << s;
    EXPECT_EQ(StrToIntDef(s, -5), -5) << s;
    try {
      StrToInt(s);
      ADD_FAILURE() << "no exception for " << s;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "'" + std::string(s) + "' is not a valid integer value");
    }
  }
}

TEST(StrToInt64, UsesTheFullRange) {
  EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(StrToInt64("2147483648"), 2147483648LL);
  // The width decides the sign: these eight digits are 4294967295 here but -1 in StrToInt. Only
  // sixteen F digits reach the sign bit of an int64_t.
  EXPECT_EQ(StrToInt64("$FFFFFFFF"), 0xFFFFFFFFLL);
  EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
  // One more than INT64_MAX; the next line has 17 hex digits, which need 65 bits.
  EXPECT_EQ(StrToInt64Def("9223372036854775808", 3), 3);
  EXPECT_EQ(StrToInt64Def("$10000000000000000", 3), 3);
  EXPECT_THROW(StrToInt64("abc"), EConvertError);
  int64_t v = 0;
  EXPECT_TRUE(TryStrToInt64(" -12 ", v));
  EXPECT_EQ(v, -12);
}

TEST(IntToStr, WritesDecimalAndHex) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-42), "-42");
  EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
  // The second argument is a minimum width: 255 is padded to 00FF, while 0x1234 keeps its four
  // digits when two are asked for.
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  EXPECT_EQ(IntToHex(0, 0), "0");
  EXPECT_EQ(IntToHex(0x1234, 2), "1234");
  EXPECT_EQ(IntToHex(UINT64_MAX, 1), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(BoolToStr(true), "-1");
  EXPECT_EQ(BoolToStr(false), "0");
  EXPECT_EQ(BoolToStr(true, true), "True");
  EXPECT_EQ(BoolToStr(false, true), "False");
}

TEST(StrToFloat, ReadsPlainNumbersOnly) {
  struct Case {
    const char* s;
    // Underflow and overflow differ: 1e-400 is accepted as 0, but 1e999 is rejected rather than
    // read as infinity.
    double want;
  } good[] = {{"1.5", 1.5}, {" -2.25 ", -2.25}, {"1e3", 1000}, {"1E-2", 0.01}, {".5", 0.5},
              {"5.", 5},    {"+3", 3},          {"0", 0},    {"1e-400", 0}};
  for (const auto& c : good) {
    EXPECT_DOUBLE_EQ(StrToFloat(c.s), c.want) << c.s;
  }
  const char* bad[] = {"", "abc", "1,5", "1.5.5", "inf", "nan", "1e999", "e5", ".", "1e", "0x10", "1 5"};
  for (const char* s : bad) {
    double v = 7;
    EXPECT_FALSE(TryStrToFloat(s, v)) << s;
    EXPECT_EQ(v, 7);
    EXPECT_EQ(StrToFloatDef(s, -1), -1) << s;
    EXPECT_THROW(StrToFloat(s), EConvertError) << s;
  }
}

TEST(StrToFloat, UsesTheProcessDecimalSeparator) {
  struct Restore {
    // Saved on construction and put back on leaving the test, before other tests read the same
    // global settings.
    TFormatSettings saved = FormatSettings;
    ~Restore() { FormatSettings = saved; }
  } restore;
  FormatSettings.DecimalSeparator = ',';
  FormatSettings.ThousandSeparator = '.';
  EXPECT_DOUBLE_EQ(StrToFloat("1,5"), 1.5);
  double v;
  // The thousand separator is not accepted when reading, only the decimal one.
  EXPECT_FALSE(TryStrToFloat("1.5", v));
  EXPECT_EQ(FloatToStr(2.5), "2,5");
  // Pictures keep ',' for grouping and '.' for the decimal point whatever the settings are; only
  // the output uses the process separators.
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), "1.234,50");
}

TEST(FloatToStr, GivesTheShortestFifteenDigitText) {
  struct Case {
    // Up to 15 digits before the point are written out, so 123456789012345 stays plain while 1e15,
    // with 16, takes an exponent. Small values switch between 0.0001 and 0.00001.
    double v;
    const char* want;
  } cases[] = {
      {1.5, "1.5"},
      {100, "100"},
      {0, "0"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.3"},  // 15 significant digits hide the binary remainder
      {1.0 / 3, "0.333333333333333"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {1e20, "1E20"},
      {1.25e-7, "1.25E-7"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {-1234.5678, "-1234.5678"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.v), c.want) << c.v;
  EXPECT_EQ(FloatToStr(NAN), "NAN");
  EXPECT_EQ(FloatToStr(-INFINITY), "-INF");
}

TEST(FormatFloat, PicturesFromTheClassLibraryTable) {
  // The columns: 1234, -1234, 0.5, 0.
  struct Case {
    // Sections split at ';' serve positive, negative and zero values. A negative section brings
    // its own sign marks, so -1234 becomes (1,234.00) without a minus. If it is empty, as in
    // ";;Zero", the first section is used with a minus. '#' drops needless zeros, which leaves
    // nothing at all for 0 in "#.##".
    const char* format;
    const char* want[4];
  } cases[] = {
      {"0", {"1234", "-1234", "1", "0"}},
      {"0.00", {"1234.00", "-1234.00", "0.50", "0.00"}},
      {"#.##", {"1234", "-1234", ".5", ""}},
      {"#,##0.00", {"1,234.00", "-1,234.00", "0.50", "0.00"}},
      {"#,##0.00;(#,##0.00)", {"1,234.00", "(1,234.00)", "0.50", "0.00"}},
      {"#,##0.00;;Zero", {"1,234.00", "-1,234.00", "0.50", "Zero"}},
      {"0.000E+00", {"1.234E+03", "-1.234E+03", "5.000E-01", "0.000E+00"}},
      {"#.###E-0", {"1.234E3", "-1.234E3", "5E-1", "0E0"}},
  };
  // The order must match the want columns, as both are read with the same index.
  const double values[4] = {1234, -1234, 0.5, 0};
  for (const auto& c : cases)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(FormatFloat(c.format, values[k]), c.want[k]) << c.format << " " << values[k];
}

TEST(FormatFloat, RoundsHalfAwayFromZero) {
  struct Case {
    // The rounding works on decimal digits: the doubles nearest to 2.675 and 1.005 lie slightly
    // below them and would otherwise give 2.67 and 1.00. Grouping comes after rounding, so 999.5
    // becomes 1,000, and a negative value that rounds to zero loses its sign.
    const char* format;
    double v;
    const char* want;
  } cases[] = {
      {"0", 0.5, "1"},          {"0", 1.5, "2"},          {"0", 2.5, "3"},
      {"0", -2.5, "-3"},        {"0", -0.4, "0"},         {"0.00", 0.125, "0.13"},
      {"0.00", 2.675, "2.68"},  {"0.00", 1.005, "1.01"},  {"0.00", -0.004, "0.00"},
      {"0.#", 1.25, "1.3"},     {"0.#", 1.0, "1"},        {"0.#", 0.04, "0"},
      {"0.#", 0.96, "1"},       {"#,##0", 999.5, "1,000"}, {"#,##0", 1234567, "1,234,567"},
      {"#,##0", 0, "0"},        {"#,##0", -1234, "-1,234"}, {"#,##0", 123, "123"},
      {"#,##0.00", 1234567.891, "1,234,567.89"}, {"#,##0.00", 0.004, "0.00"},
      {"00", 5, "05"},          {"000", 1234, "1234"},    {"0.000", 1e-9, "0.000"},
      {"0.0", 1e16, "10000000000000000.0"}, {".00", 12.345, "12.35"}, {".0", 0.25, ".3"},
      {"0,000", 5, "0,005"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.format, c.v), c.want) << c.format << " " << c.v;
}

TEST(FormatFloat, CopiesLiteralText) {
  EXPECT_EQ(FormatFloat("0.0 'MB'", 1.55), "1.6 MB");
  EXPECT_EQ(FormatFloat("0.00 KB/s", 12.345), "12.35 KB/s");
  EXPECT_EQ(FormatFloat("\"#\"0", 3), "#3");
  // The percent sign is plain text and doesn't multiply by 100.
  EXPECT_EQ(FormatFloat("0%", 42), "42%");
  // The quoted ';' doesn't split, so the second section is "neg", and -2 uses it without a minus
  // sign.
  EXPECT_EQ(FormatFloat("'x;y' 0;neg", -2), "neg");
  EXPECT_EQ(FormatFloat("", 1.5), "1.5");
}

TEST(Format, FormatsLongTexts) {
  EXPECT_EQ(Format("%d-%s-%.2f", 5, "x", 1.5), "5-x-1.50");
  // The result has 1,002 characters, so a small fixed buffer would cut it short.
  const std::string longText(1000, 'q');
  EXPECT_EQ(Format("<%s>", longText.c_str()), "<" + longText + ">");
  EXPECT_EQ(Format("%s", ""), "");
}

}  // namespace
